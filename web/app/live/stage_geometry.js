// The room seen from the sound booth: where the eye stands, how a point in feet lands on the
// drawing, where each fixture points and where its beam lands. Plain numbers in and out, so the
// drawing and its tests share one source.
import { componentBlocksLight, componentFeet, mountingHeight, roomOf } from '../../model/map_geometry.js';

/** @typedef {import('../../types.js').SanctuaryMap} SanctuaryMap */
/** @typedef {import('../../types.js').FixturePlacement} FixturePlacement */
/** @typedef {import('../../types.js').Rig} Rig */

const RADIANS = Math.PI / 180;
const ASPECT = 16 / 9;
const PARALLEL = 1e-10;
const MIN_SPAN = 12;

/** @typedef {{ x: number, y: number, z: number }} Point feet: x right, y towards the rear, z up */

const num = (value, fallback) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);
const components = (map) => (Array.isArray(map?.components) ? map.components : []);

/** The height the drawing reaches: the ceiling, else the tallest thing in the room, in 5 ft steps. */
export function verticalSpan(map, room, fixtures) {
  if (room.ceilingFt !== undefined) return room.ceilingFt;
  let top = MIN_SPAN;
  for (const component of components(map))
    top = Math.max(top, num(component.baseFt, 0) + num(component.tallFt, 0));
  const byId = new Map((fixtures ?? []).map((fixture) => [fixture.id, fixture]));
  for (const [id, placement] of Object.entries(map?.fixtures ?? {})) {
    if (!placement || placement.hidden === true) continue;
    const body = byId.get(id)?.bodyFt;
    top = Math.max(
      top,
      mountingHeight(placement, room, body) + num(body?.height, 0),
      num(placement.targetFt, 0),
    );
  }
  for (const strip of Array.isArray(map?.strips) ? map.strips : [])
    top = Math.max(top, num(strip?.start?.z, 0), num(strip?.end?.z, 0));
  return top <= MIN_SPAN ? MIN_SPAN : Math.ceil(top / 5) * 5;
}

/** A component's box in feet, or null when it has no height. */
export function componentBox(component, room, span) {
  const feet = componentFeet(component, room);
  const base = num(component.baseFt, 0);
  const tall =
    component.type === 'wall' && component.tallFt === undefined ? span - base : num(component.tallFt, 0);
  if (!(tall > 0) || !Number.isFinite(feet.left)) return null;
  return {
    min: [feet.left, feet.top, base],
    max: [feet.left + feet.width, feet.top + feet.depth, base + tall],
  };
}

/**
 * The booth elevation's eye and projection.
 * @param {SanctuaryMap} map @param {{ width: number, depth: number }} room @param {number} span
 */
export function boothCamera(map, room, span) {
  const all = components(map);
  const booths = all.filter((component) => component?.type === 'booth');
  const booth = booths.find((component) => component.id === map?.defaultBoothId) ?? booths[0] ?? null;
  const eye = booth
    ? {
        x: (num(booth.x, 50) * room.width) / 100,
        y: (num(booth.y, 100) * room.depth) / 100,
        z: Math.min(span, num(booth.baseFt, 0) + 4),
      }
    : { x: room.width / 2, y: room.depth, z: Math.min(span, 4) };
  let stage = null;
  for (const component of all) {
    if (component?.type !== 'stage') continue;
    if (
      !stage ||
      num(component.width, 0) * num(component.height, 0) > num(stage.width, 0) * num(stage.height, 0)
    )
      stage = component;
  }
  const look = stage
    ? { x: (num(stage.x, 50) * room.width) / 100, y: (num(stage.y, 0) * room.depth) / 100 }
    : { x: room.width / 2, y: 0 };
  const distance = Math.hypot(look.x - eye.x, look.y - eye.y);
  const [fx, fy] = distance > 1e-9 ? [(look.x - eye.x) / distance, (look.y - eye.y) / distance] : [0, -1];
  const m = stage && distance > 1e-9 ? distance : room.depth;
  const bx = Math.max(0.9, (span / m) * ASPECT * 0.56);
  return {
    eye,
    fx,
    fy,
    bx,
    by: bx / ASPECT,
    f: (span * 0.5 - eye.z) / m,
    n: Math.min(0.1, room.width / 100, room.depth / 100),
    booth,
  };
}

/** @param {ReturnType<typeof boothCamera>} camera @param {Point} point */
function toView(camera, point) {
  const dx = point.x - camera.eye.x;
  const dy = point.y - camera.eye.y;
  const d = camera.fx * dx + camera.fy * dy;
  return { d, u: -camera.fy * dx + camera.fx * dy, v: point.z - camera.eye.z - camera.f * d };
}

/** The five planes of the view, each as a value that is at least 0 inside. */
const planes = (camera, q) => [
  q.d - camera.n,
  camera.bx * q.d + q.u,
  camera.bx * q.d - q.u,
  camera.by * q.d + q.v,
  camera.by * q.d - q.v,
];

const onDrawing = (camera, q) => [50 + (50 * q.u) / (q.d * camera.bx), 50 - (50 * q.v) / (q.d * camera.by)];

/**
 * A point's place on the drawing in percent, or null when it lies outside the view. Shapes that
 * the drawing's edge may cut (beams) ask only that the point lies in front of the eye.
 */
export function projectPoint(camera, point, inFrontOnly = false) {
  const q = toView(camera, point);
  const inside = inFrontOnly ? q.d - camera.n >= 0 : planes(camera, q).every((value) => value >= 0);
  return inside ? onDrawing(camera, q) : null;
}

/** A segment clipped to the view and projected, or null when none of it is in view. */
export function projectSegment(camera, a, b) {
  const qa = toView(camera, a);
  const qb = toView(camera, b);
  const ga = planes(camera, qa);
  const gb = planes(camera, qb);
  let t0 = 0;
  let t1 = 1;
  for (let k = 0; k < ga.length; k += 1) {
    if (ga[k] < 0 && gb[k] < 0) return null;
    if (ga[k] < 0) t0 = Math.max(t0, ga[k] / (ga[k] - gb[k]));
    else if (gb[k] < 0) t1 = Math.min(t1, ga[k] / (ga[k] - gb[k]));
    if (t0 > t1) return null;
  }
  const at = (t) => ({
    d: qa.d + (qb.d - qa.d) * t,
    u: qa.u + (qb.u - qa.u) * t,
    v: qa.v + (qb.v - qa.v) * t,
  });
  return [onDrawing(camera, at(t0)), onDrawing(camera, at(t1))];
}

/**
 * The unit vector a fixture points along.
 * @param {FixturePlacement} placement @param {number} mount its mounting height in feet
 * @returns {[number, number, number]}
 */
export function beamAxis(placement, mount) {
  const direction = placement?.direction;
  if (direction && typeof direction === 'object') {
    const pan = num(direction.pan, 0) * RADIANS;
    const tilt = num(direction.tilt, 0) * RADIANS;
    const s = Math.sin(tilt) * Math.sin(pan);
    const c = Math.sin(tilt) * Math.cos(pan);
    const v = Math.cos(tilt);
    if (direction.mount === 'above') return [s, -c, v];
    if (direction.mount === 'side') {
      const bearing = num(placement.sideBearing, 0) * RADIANS;
      return [
        v * Math.sin(bearing) + s * Math.cos(bearing),
        -v * Math.cos(bearing) + s * Math.sin(bearing),
        c,
      ];
    }
    return [s, -c, -v];
  }
  const aim = [num(placement?.aimX, 0), num(placement?.aimY, 0), num(placement?.targetFt, 0) - mount];
  const length = Math.hypot(...aim);
  return length > 0 ? /** @type {[number, number, number]} */ (aim.map((part) => part / length)) : [0, 0, -1];
}

/**
 * Where a ray meets a box: the interval [entry, exit] along it, or null.
 * @param {number[]} origin @param {number[]} axis @param {{ min: number[], max: number[] }} box
 */
export function boxHit(origin, axis, box) {
  let low = -Infinity;
  let high = Infinity;
  for (let k = 0; k < 3; k += 1) {
    if (axis[k] === 0) {
      if (!(origin[k] > box.min[k] && origin[k] < box.max[k])) return null;
      continue;
    }
    const t1 = (box.min[k] - origin[k]) / axis[k];
    const t2 = (box.max[k] - origin[k]) / axis[k];
    low = Math.max(low, Math.min(t1, t2));
    high = Math.min(high, Math.max(t1, t2));
    if (low >= high) return null;
  }
  return [low, high];
}

/** How far a ray from inside the room travels before it meets a wall, the floor or the top. */
function roomExit(origin, axis, room, span) {
  const limits = [room.width, room.depth, span];
  let distance = Infinity;
  for (let k = 0; k < 3; k += 1) {
    if (Math.abs(axis[k]) < PARALLEL) continue;
    const t = axis[k] > 0 ? (limits[k] - origin[k]) / axis[k] : -origin[k] / axis[k];
    distance = Math.min(distance, Math.max(0, t));
  }
  return Number.isFinite(distance) ? distance : 0;
}

/**
 * Where a fixture's beam centre lands, and how far that is.
 * @param {FixturePlacement} placement @param {number[]} origin feet @param {number[]} axis
 * @param {{ width: number, depth: number }} room @param {number} span @param {{ min: number[], max: number[] }[]} blockers
 */
export function beamTarget(placement, origin, axis, room, span, blockers) {
  const targetFt = placement?.targetFt;
  const manual = placement?.targetMode === 'manual' || (typeof targetFt === 'number' && targetFt > 0);
  const wall = roomExit(origin, axis, room, span);
  let distance = wall;
  if (!manual) {
    for (const box of blockers) {
      const hit = boxHit(origin, axis, box);
      if (hit && hit[0] > 0 && hit[0] < distance) distance = hit[0];
    }
  } else {
    const rise = num(targetFt, 0) - origin[2];
    const wanted = placement?.direction
      ? axis[2] !== 0 && rise / axis[2] > 0
        ? rise / axis[2]
        : Infinity
      : Math.hypot(num(placement?.aimX, 0), num(placement?.aimY, 0), rise);
    distance = Math.min(wanted, wall);
  }
  const point = origin.map((part, k) => part + axis[k] * distance);
  point[2] = Math.min(span, Math.max(0, point[2]));
  return { point, distance };
}

/**
 * Everything the stage drawing needs from a rig that does not change with the levels.
 * @param {Rig} rig @param {(rig: Rig) => SanctuaryMap} mapOf the effective map
 */
export function stageScene(rig, mapOf) {
  const map = mapOf(rig);
  const room = roomOf(map);
  const fixtures = Array.isArray(rig?.fixtures) ? rig.fixtures : [];
  const span = verticalSpan(map, room, fixtures);
  // The example layout of a show without a map is seen from the rear wall, not from its booth.
  const viewed = rig?.sanctuaryMap
    ? map
    : { ...map, components: components(map).filter((component) => component?.type !== 'booth') };
  const camera = boothCamera(viewed, room, span);
  const boxes = components(map).map((component) => ({ component, box: componentBox(component, room, span) }));
  const blockers = boxes
    .filter((entry) => entry.box && componentBlocksLight(entry.component))
    .map((entry) => entry.box);
  const profiles = new Map(
    (Array.isArray(rig?.profiles) ? rig.profiles : []).map((profile) => [profile.id, profile]),
  );
  const lamps = [];
  for (const fixture of fixtures) {
    const placement = map?.fixtures?.[fixture.id];
    if (
      !placement ||
      placement.hidden === true ||
      !Number.isFinite(placement.x) ||
      !Number.isFinite(placement.y)
    )
      continue;
    const mount = mountingHeight(placement, room, fixture.bodyFt);
    const origin = [
      (placement.x * room.width) / 100,
      (placement.y * room.depth) / 100,
      Number.isFinite(mount) ? mount : 0,
    ];
    const axis = beamAxis(placement, origin[2]);
    const target = beamTarget(placement, origin, axis, room, span, blockers);
    lamps.push({ fixture, placement, profile: profiles.get(fixture.profileId), origin, axis, target });
  }
  const strips = (Array.isArray(map?.strips) ? map.strips : []).map((strip) => ({
    id: strip.id,
    start: {
      x: (num(strip.start?.x, 0) * room.width) / 100,
      y: (num(strip.start?.y, 0) * room.depth) / 100,
      z: num(strip.start?.z, 0),
    },
    end: {
      x: (num(strip.end?.x, 0) * room.width) / 100,
      y: (num(strip.end?.y, 0) * room.depth) / 100,
      z: num(strip.end?.z, 0),
    },
  }));
  return { map, room, span, camera, boxes, lamps, strips };
}

/**
 * The outline of a beam from its lamp to the pool it lights around its target, projected: the
 * pool's rim (a circle across the axis at the target) and the lamp point, or null out of view.
 * @param {ReturnType<typeof boothCamera>} camera @param {number[]} origin @param {number[]} axis
 * @param {number[]} target @param {number} distance @param {number} angle degrees, full width
 */
export function beamOutline(camera, origin, axis, target, distance, angle, steps = 16) {
  const radius = Math.max(0.2, distance * Math.tan((Math.min(angle, 170) / 2) * RADIANS));
  // Two directions across the axis.
  const helper = Math.abs(axis[2]) < 0.9 ? [0, 0, 1] : [1, 0, 0];
  const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
  const unit = (a) => {
    const length = Math.hypot(...a) || 1;
    return a.map((part) => part / length);
  };
  const across = unit(cross(axis, helper));
  const other = unit(cross(axis, across));
  const rim = [];
  for (let k = 0; k < steps; k += 1) {
    const angleAround = (2 * Math.PI * k) / steps;
    const point = target.map(
      (part, i) => part + radius * (Math.cos(angleAround) * across[i] + Math.sin(angleAround) * other[i]),
    );
    const projected = projectPoint(camera, { x: point[0], y: point[1], z: point[2] }, true);
    if (projected) rim.push(projected);
  }
  const lamp = projectPoint(camera, { x: origin[0], y: origin[1], z: origin[2] }, true);
  if (!lamp || rim.length < 3) return null;
  return { lamp, rim };
}
