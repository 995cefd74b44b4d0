// Skips a component's redraw while its props are unchanged. preact/compat offers the same, but
// importing compat installs a hook that rewrites every element's props on every redraw of the
// whole page, which cost more than the redraws it saved.
import { Component, h } from 'preact';

/** @param {Record<string, any>} before @param {Record<string, any>} after */
export function sameProps(before, after) {
  for (const key in before) if (before[key] !== after[key]) return false;
  for (const key in after) if (!(key in before)) return false;
  return true;
}

/**
 * @template P
 * @param {(props: P) => any} render
 * @param {(before: P, after: P) => boolean} [same]
 */
export function memo(render, same = /** @type {any} */ (sameProps)) {
  class Memo extends Component {
    /** @param {any} next */
    shouldComponentUpdate(next) {
      return !same(/** @type {any} */ (this.props), next);
    }

    /** @param {any} props */
    render(props) {
      return h(/** @type {any} */ (render), props);
    }
  }
  return /** @type {(props: P) => any} */ (/** @type {unknown} */ (Memo));
}
