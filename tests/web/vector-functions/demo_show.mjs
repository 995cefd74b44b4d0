// The JavaScript side of the demonstration show's table (tests/vectors/show/demo_show.json).
import { demoShow } from '../../../web/engine/demo_show.js';
import { validateShow } from '../../../web/model/show_document.js';

// The member a JSON pointer names, or null when there is none.
function at(document, pointer) {
  let value = document;
  for (const token of pointer
    .split('/')
    .slice(1)
    .map((part) => part.replace(/~1/g, '/').replace(/~0/g, '~'))) {
    if (value === null || typeof value !== 'object' || !Object.hasOwn(value, token)) return null;
    value = value[token];
  }
  return value;
}

export const functions = {
  // The demonstration show must pass the show check before any of its parts is read.
  demoShow: (input) => {
    const show = demoShow();
    validateShow(show);
    return at(show, input.pointer);
  },
};
