// Navigation icons, visible alone when the sidebar narrows to a rail or a bottom bar.
import { h } from 'preact';

const PATHS = {
  live: 'M5 3l14 9-14 9z',
  program: 'M4 6h16M4 12h10M4 18h7',
  map: 'M9 4l-6 2v14l6-2 6 2 6-2V4l-6 2zM9 4v14M15 6v14',
  patch: 'M4 4h6v6H4zM14 4h6v6h-6zM4 14h6v6H4zM14 14h6v6h-6z',
  library: 'M5 4h4v16H5zM11 4h4v16h-4zM17 5l3 15',
  settings:
    'M12 9a3 3 0 1 1 0 6 3 3 0 0 1 0-6zM12 2v3M12 19v3M2 12h3M19 12h3M5 5l2 2M17 17l2 2M5 19l2-2M17 7l2-2',
};

/** @param {{ page: string }} props */
export const NavIcon = ({ page }) =>
  h(
    'svg',
    {
      class: 'icon',
      viewBox: '0 0 24 24',
      width: 20,
      height: 20,
      'aria-hidden': 'true',
      fill: 'none',
      stroke: 'currentColor',
      'stroke-width': 1.8,
      'stroke-linejoin': 'round',
      'stroke-linecap': 'round',
    },
    h('path', { d: PATHS[page] ?? PATHS.live }),
  );
