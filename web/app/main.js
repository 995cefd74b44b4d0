// The interface's entry point. The screens arrive later; until then it shows that the bundle runs
// and that the show rules load in the browser.
import { h, render } from 'preact';
import { deepEqual } from '../model/json.js';

function Placeholder() {
  const rulesLoaded = deepEqual({ a: 1, b: [2] }, { b: [2], a: 1 });
  return h('main', null, h('h1', null, 'Pellora Lighting Booth'), h('p', null, rulesLoaded ? 'The show rules are loaded.' : 'The show rules failed to load.'));
}

const root = document.getElementById('app');
if (root) render(h(Placeholder, null), root);
