// Small line icons for the scene cards, chosen by the scene id; drawn as SVG so the page needs no
// icon font or image request.
import { h } from 'preact';

const PATHS = {
  enter: 'M10 4h8v16h-8M4 12h10M10 8l4 4-4 4',
  music: 'M9 18V5l10-2v13M9 18a3 3 0 1 1-3-3 3 3 0 0 1 3 3zM19 16a3 3 0 1 1-3-3 3 3 0 0 1 3 3z',
  book: 'M4 5a2 2 0 0 1 2-2h6v18H6a2 2 0 0 0-2 2zM20 5a2 2 0 0 0-2-2h-6v18h6a2 2 0 0 1 2 2z',
  moon: 'M20 14A8 8 0 1 1 10 4a6 6 0 0 0 10 10z',
  cross: 'M12 3v18M7 8h10',
  water: 'M12 3c4 5 6 8 6 11a6 6 0 0 1-12 0c0-3 2-6 6-11z',
  sun: 'M12 8a4 4 0 1 1 0 8 4 4 0 0 1 0-8zM12 2v2M12 20v2M2 12h2M20 12h2M5 5l1.5 1.5M17.5 17.5L19 19M5 19l1.5-1.5M17.5 6.5L19 5',
  leave: 'M14 4H6v16h8M10 12h10M16 8l4 4-4 4',
};

const BY_SCENE = {
  'walk-in': 'enter',
  worship: 'music',
  message: 'book',
  prayer: 'moon',
  communion: 'cross',
  baptism: 'water',
  'house-up': 'sun',
  'walk-out': 'leave',
};

/** @param {{ id: string, name?: string }} props */
export function SceneIcon({ id, name }) {
  const icon = name ?? (Object.hasOwn(BY_SCENE, id) ? BY_SCENE[id] : 'sun');
  return h(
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
      'stroke-linecap': 'round',
      'stroke-linejoin': 'round',
    },
    h('path', { d: PATHS[icon] ?? PATHS.sun }),
  );
}
