// The JavaScript side of the playback case tables (tests/vectors/playback/*.json), with the same
// script steps as the C++ adapter.
import { PlaybackEngine } from '../../../web/engine/playback_engine.js';
import { stripSegments } from '../../../web/engine/frames.js';
import { sequenceToTimeline, timelineToSequence } from '../../../web/engine/cue_timeline.js';
import { fixtureLevels } from '../../../web/model/fixture_levels.js';

const has = (input, name) =>
  input !== null && typeof input === 'object' && !Array.isArray(input) && Object.hasOwn(input, name);

function put(object, key, value) {
  Object.defineProperty(object, key, { value, writable: true, enumerable: true, configurable: true });
}

// {controller: [first pixel, last pixel]} -> those pixels' bytes of each buffer.
function pixelSlices(ranges, buffers, bytesPerPixel) {
  const result = {};
  for (const [id, [first, last]] of Object.entries(ranges)) {
    const bytes = buffers.get(id);
    const width = bytesPerPixel(id);
    put(result, id, bytes ? Array.from(bytes.subarray((first - 1) * width, last * width)) : null);
  }
  return result;
}

function levelsToObject(levels) {
  const object = {};
  for (const [id, bytes] of levels) put(object, id, [...bytes]);
  return object;
}

/**
 * One script step against the engine at its time; the result the tables expect.
 * @param {PlaybackEngine} engine
 */
export function runStep(engine, step, at) {
  const failure = (run) => {
    try {
      return run();
    } catch (error) {
      return { error: error.message };
    }
  };
  if (has(step, 'action')) return failure(() => (engine.control(step.action), null));
  if (has(step, 'frames')) {
    const frames = engine.frames(at);
    const result = {};
    for (const [universe, [first, last]] of Object.entries(step.frames)) {
      const frame = frames.get(Number(universe));
      put(result, universe, frame ? Array.from(frame.subarray(first - 1, last)) : null);
    }
    return result;
  }
  if (has(step, 'pixelFrames')) {
    const frames = engine.pixelFrames(at);
    const controllers = engine.show.pixelControllers ?? [];
    return pixelSlices(step.pixelFrames, frames, (id) =>
      controllers.find((c) => c.id === id)?.format === 'RGBW' ? 4 : 3,
    );
  }
  if (has(step, 'pixels')) return pixelSlices(step.pixels, engine.pixelsAt(at), () => 4);
  if (has(step, 'values')) {
    const levels = levelsToObject(engine.valuesAt(at));
    const result = {};
    for (const id of step.values) {
      const fixture = engine.show.fixtures.find((candidate) => candidate.id === id);
      put(result, id, fixtureLevels(engine.show, fixture, levels));
    }
    return result;
  }
  if (has(step, 'snapshot')) {
    const snapshot = engine.snapshot();
    const result = {};
    for (const field of step.snapshot) put(result, field, snapshot[field]);
    return result;
  }
  const cueBoundary = step.cueBoundary === true;
  if (has(step, 'setShow')) return failure(() => (engine.setShow(step.setShow, cueBoundary), null));
  if (has(step, 'checkShow')) return failure(() => engine.checkShow(step.checkShow, { cueBoundary }));
  if (has(step, 'armed')) {
    engine.armed = step.armed;
    return null;
  }
  if (has(step, 'reset')) {
    engine.resetLook();
    return null;
  }
  if (has(step, 'preview')) return engine.livePreviewSample();
  throw new Error(`unknown script step ${JSON.stringify(step)}`);
}

/** Plays a script against a fresh engine on a simulated clock; the list of step results. */
export function playbackScript(input) {
  let clock = 0;
  const wallOffset = typeof input.wallClockOffset === 'number' ? input.wallClockOffset : 0;
  const engine = new PlaybackEngine(input.show, {
    now: () => clock,
    wallNow: () => clock + wallOffset,
    activeId: typeof input.activeId === 'string' ? input.activeId : null,
  });
  return input.steps.map((step) => {
    if (step.at < clock) throw new Error('script steps must not go back in time');
    clock = step.at;
    return runStep(engine, step, step.at);
  });
}

export const functions = {
  playbackScript,
  sequenceToTimeline: (input) => sequenceToTimeline(input.show, input.scene),
  timelineToSequence: (input) => timelineToSequence(input.show, input.scene),
  stripSegments: (input) => stripSegments(input.bytes, input.first, input.last, input.bytesPerPixel),
};
