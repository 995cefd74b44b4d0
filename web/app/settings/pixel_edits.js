// Changes to a show's pixel controllers that reach into the scenes and the map: a lower pixel count
// may not cut off painted pixels, and a removed controller leaves no pixel look or patch behind.
/** @typedef {import('../../types.js').Show} Show */
/** @typedef {import('../../types.js').Cue} Cue */

/** Every cue of the show that can paint pixels: each scene and each step of its sequence. @param {Show} show */
function cuesOf(show) {
  /** @type {Cue[]} */
  const cues = [];
  for (const scene of Array.isArray(show?.scenes) ? show.scenes : []) {
    cues.push(scene);
    for (const step of Array.isArray(scene?.sequence?.steps) ? scene.sequence.steps : []) cues.push(step);
  }
  return cues;
}

/**
 * Whether a saved scene or step paints pixels of the controller past `count`.
 * @param {Show} show @param {string} controllerId @param {number} count
 */
export function paintsBeyond(show, controllerId, count) {
  return cuesOf(show).some((cue) => {
    const ranges = cue?.pixels?.[controllerId];
    return Array.isArray(ranges) && ranges.some((range) => range?.end > count);
  });
}

/**
 * Removes the controller, the patch of every strip that used it and its pixel levels. Changes `show`.
 * @param {Show} show @param {string} controllerId
 */
export function removePixelController(show, controllerId) {
  show.pixelControllers = (show.pixelControllers ?? []).filter(
    (controller) => controller.id !== controllerId,
  );
  for (const strip of Array.isArray(show.sanctuaryMap?.strips) ? show.sanctuaryMap.strips : []) {
    if (strip?.patch?.controllerId === controllerId) delete strip.patch;
  }
  for (const cue of cuesOf(show)) {
    if (cue?.pixels && Object.hasOwn(cue.pixels, controllerId)) delete cue.pixels[controllerId];
  }
  return show;
}
