// The playback engine: what the rig is doing right now. It holds the active scene, every fixture's
// destination levels and the fades towards them, a running cue sequence, an audition of an unsaved
// cue, the pixel look with its effects and cross-fade, the master, blackout and the armed flag; it
// answers the playback actions and gives the same frames as the console's engine.
//
// It keeps no timer of its own. Fades and cue timing run on an injected clock in milliseconds; cue
// sequences advance whenever the engine is sampled, and an owner with an event loop can give the
// engine a one-shot timer (`setCueTimer`), which it arms for each cue change. The preview and the
// cue-to-timeline conversion run it on a simulated clock.
import { member, numberField } from '../model/json.js';
import { fixtureLevels } from '../model/fixture_levels.js';
import { paintPixelLook, pixelControllersOf } from '../model/pixel_controllers.js';
import { createPixelRenderer } from '../model/pixel_render.js';
import { releasedIds } from '../model/scenes.js';
import { parseAction, refuseAction } from './actions.js';
import { carriedLevels, fittedLook } from './carried_look.js';
import { startCueRun } from './cue_run.js';
import { buildPixelFrames, buildUniverseFrames, hasPatchedStrip, previewSample } from './frames.js';
import { outputSignature, ShowPlan, transitionsOf } from './show_plan.js';

const DISARM_FIRST = 'Disarm output before editing the patch, profiles or output settings.';

/**
 * @typedef {import('./show_plan.js').LevelMap} LevelMap
 * @typedef {import('./show_plan.js').ProfilePlan} ProfilePlan
 * @typedef {import('./frames.js').PixelLook} PixelLook
 * @typedef {(t: number) => PixelLook} PixelRenderer
 * @typedef {{ profile: ProfilePlan, start: number[], end: number[], starts: number, ends: number,
 *   transitions: number[] }} FadeEntry
 * @typedef {{ fromPixels: PixelLook, starts: number, ends: number, endsWall: number }} PixelFade
 * @typedef {{ render: PixelRenderer, start: number, duration: number }} LookEffect
 * @typedef {{ key: string, start: number, render: PixelRenderer, time: number | null }} AuditionEffect
 * @typedef {{ id: string, levels: LevelMap, channels: Map<string, number[]> | null, released: Set<string>,
 *   pixels: PixelLook | null, effect: AuditionEffect | null }} Audition
 * @typedef {import('./cue_run.js').CueRun} Run
 * @typedef {{ now?: () => number, wallNow?: () => number, activeId?: string | null,
 *   onCueChange?: () => void, setCueTimer?: (delay: number | null) => void }} EngineOptions
 */

export { PlaybackError } from './actions.js';

export class PlaybackEngine {
  /** @param {any} show @param {EngineOptions} [options] */
  constructor(show, options = {}) {
    /** The engine clock, in ms. */
    this.now = options.now ?? Date.now;
    // Wall-clock times leave the engine in the snapshot; by default the engine clock is the wall clock.
    this.wallNow = options.wallNow ?? this.now;
    this.onCueChange = options.onCueChange;
    this.setCueTimer = options.setCueTimer;
    this.plan = new ShowPlan(show);
    this.signature = outputSignature(show);
    /** @type {string | null} */
    this.activeId = null;
    /** @type {LevelMap} */
    this.target = new Map();
    /** @type {Map<string, FadeEntry>} */
    this.fixtureFades = new Map();
    /** @type {PixelFade | null} */
    this.fade = null;
    /** @type {PixelLook} */
    this.pixelTarget = new Map();
    /** @type {LookEffect | null} */
    this.pixelEffect = null;
    /** @type {Run | null} */
    this.run = null;
    this.timerArmed = false;
    this.master = 100;
    this.blackout = false;
    this.armed = false;
    /** @type {Audition | null} */
    this.audition = null;
    /** @type {number | null} */
    this.lastCueAt = null;
    /** @type {number | null} */
    this.lastCueAtWall = null;
    this.sequence = 0;

    const scene = options.activeId != null ? this.plan.findScene(options.activeId) : undefined;
    if (scene) {
      this.activeId = options.activeId ?? null;
      const values = member(scene, 'values');
      const released = releasedIds(scene);
      for (const fixture of this.plan.fixtures) {
        if (released.has(fixture.id) || member(values, fixture.id) === undefined) continue;
        this.target.set(fixture.id, fixtureLevels(show, fixture.fixture, values));
      }
    }
    this.setPixelLook(scene, this.now());
  }

  /** The show being played. */
  get show() {
    return this.plan.show;
  }

  get auditioning() {
    return this.audition !== null;
  }

  /** @param {number} t engine clock -> wall clock, unrounded */
  wallAt(t) {
    return this.wallNow() + (t - this.now());
  }

  // ---- Levels ----------------------------------------------------------------------------------

  /**
   * The level arrays of every fixture a cue, fade or audition sets at t; others play defaults.
   * Returns `target` itself when nothing fades and nothing is auditioned.
   * @param {number} t
   * @returns {LevelMap}
   */
  fixtureLevelsAt(t) {
    if (this.fixtureFades.size === 0 && !this.audition) return this.target;
    const levels = new Map(this.target);
    for (const [id, fade] of this.fixtureFades) {
      if (t >= fade.ends) {
        this.fixtureFades.delete(id); // the fixture now sits at its target
        continue;
      }
      const f = Math.max(0, (t - fade.starts) / (fade.ends - fade.starts));
      const out = fade.end.slice();
      levels.set(id, out);
      const profile = fade.profile;
      const count = profile.channels.length;
      if (fade.start.length !== count || fade.end.length !== count) continue;
      for (let i = 0; i < count; i += 1) {
        if (profile.channels[i].fineSlot) continue; // moves with its coarse channel
        const atEnd = profile.active(i, fade.end);
        const setting = i < fade.transitions.length ? fade.transitions[i] : 0;
        // A snapping channel, or one whose switch changes variant on the way, is at its end value
        // from the first moment.
        if (atEnd.snaps[setting] || profile.active(i, fade.start) !== atEnd) continue;
        const from = profile.read(i, fade.start);
        const to = profile.read(i, fade.end);
        profile.write(i, Math.round(from + (to - from) * f), out);
      }
    }
    const audition = this.audition;
    if (audition) {
      for (const fixture of this.plan.fixtures) {
        if (audition.released.has(fixture.id)) continue;
        let listed;
        if (audition.channels) {
          listed = audition.channels.get(fixture.id);
          if (listed === undefined) continue;
        }
        const auditioned = ShowPlan.levelsOf(fixture, audition.levels);
        if (!listed) {
          levels.set(fixture.id, auditioned);
          continue;
        }
        const current = ShowPlan.levelsOf(fixture, levels).slice();
        for (const index of listed) {
          if (index < current.length && index < auditioned.length) current[index] = auditioned[index];
        }
        levels.set(fixture.id, current);
      }
    }
    return levels;
  }

  /** Advances cues to t, then the levels at t. @param {number} [t] */
  valuesAt(t = this.now()) {
    this.advanceCues(t);
    return this.fixtureLevelsAt(t);
  }

  // ---- Pixels ----------------------------------------------------------------------------------

  /** How far the last cue's pixel cross-fade has run at t, 0 to 1. @param {number} t */
  fadeProgress(t) {
    const fade = this.fade;
    if (!fade || t >= fade.ends) return 1;
    return Math.max(0, (t - fade.starts) / (fade.ends - fade.starts));
  }

  /** @param {number} t @returns {PixelLook} */
  pixelLevelsAt(t) {
    const audition = this.audition;
    if (audition?.effect) {
      const effect = audition.effect;
      return effect.render(effect.time ?? Math.max(0, t - effect.start));
    }
    if (audition?.pixels) return audition.pixels;
    let look = this.pixelTarget;
    if (this.pixelEffect) {
      // A timeline's effects hold their last frame after the timeline ends.
      const { render, start, duration } = this.pixelEffect;
      look = render(Math.min(Math.max(t - start, 0), duration));
    }
    const progress = this.fadeProgress(t);
    if (progress >= 1 || !this.fade) return look;
    const fromPixels = this.fade.fromPixels;
    /** @type {PixelLook} */
    const blended = new Map();
    for (const [id, bytes] of look) {
      const out = new Uint8Array(bytes.length);
      const from = fromPixels.get(id);
      const common = from ? Math.min(from.length, bytes.length) : 0;
      for (let i = 0; i < common; i += 1) {
        const a = /** @type {Uint8Array} */ (from)[i];
        out[i] = Math.round(a + (bytes[i] - a) * progress);
      }
      // Pixels the previous look did not have fade in from off.
      for (let i = common; i < bytes.length; i += 1) out[i] = Math.round(bytes[i] * progress);
      blended.set(id, out);
    }
    return blended;
  }

  /** Advances cues to t, then controller ID -> 4 bytes a pixel at t. @param {number} [t] */
  pixelsAt(t = this.now()) {
    this.advanceCues(t);
    return this.pixelLevelsAt(t);
  }

  /** @param {any} cue a scene or step; absent for all pixels off @param {number} t */
  setPixelLook(cue, t) {
    const show = this.plan.show;
    const levels = member(cue, 'pixels') ?? {};
    this.pixelTarget = paintPixelLook(pixelControllersOf(show), levels);
    this.pixelEffect = null;
    if (cue === undefined || cue === null) return;
    let effects;
    let duration = Infinity;
    const timeline = member(cue, 'timeline');
    const timed = member(timeline, 'pixelEffects');
    if (Array.isArray(timed) && timed.length > 0) {
      effects = timed;
      duration = numberField(timeline, 'duration') ?? Infinity;
    }
    if (!effects) {
      const own = member(cue, 'pixelEffects');
      if (Array.isArray(own) && own.length > 0) effects = own;
    }
    if (!effects) return;
    this.pixelEffect = { render: createPixelRenderer(show, levels, effects), start: t, duration };
  }

  /** Universe number -> 512 output levels at t. @param {number} [t] */
  frames(t = this.now()) {
    this.advanceCues(t);
    return buildUniverseFrames(this.plan, this.fixtureLevelsAt(t), this.master, this.blackout);
  }

  /** Controller ID -> output bytes at t. @param {number} [t] */
  pixelFrames(t = this.now()) {
    this.advanceCues(t);
    return buildPixelFrames(this.plan, this.pixelLevelsAt(t), this.master, this.blackout);
  }

  /** {values, strips} for the map view, at the current time. */
  livePreviewSample() {
    const t = this.now();
    const universes = this.frames(t);
    return previewSample(
      this.plan,
      universes,
      hasPatchedStrip(this.plan.show) ? this.pixelFrames(t) : undefined,
    );
  }

  // ---- Cues ------------------------------------------------------------------------------------

  /** @param {any} cue @param {number} t */
  applyCue(cue, t) {
    const show = this.plan.show;
    // What the rig shows right now, fades in progress and any audition included: every fade starts there.
    const output = this.fixtureLevelsAt(t);
    const fade = numberField(cue, 'fade') ?? 0;
    const values = member(cue, 'values') ?? {};
    const transitions = member(cue, 'channelTransitions');
    const released = releasedIds(cue);
    const target = new Map(this.target);
    for (const fixture of this.plan.fixtures) {
      if (released.has(fixture.id)) continue; // keeps its target and any fade in progress
      const destination = fixtureLevels(show, fixture.fixture, values);
      if (fade > 0) {
        this.fixtureFades.set(fixture.id, {
          profile: fixture.profile,
          start: ShowPlan.levelsOf(fixture, output),
          end: destination,
          starts: t,
          ends: t + fade * 1000,
          transitions: transitionsOf(member(transitions, fixture.id), fixture.profile.channels.length),
        });
      } else {
        this.fixtureFades.delete(fixture.id);
      }
      target.set(fixture.id, destination);
    }
    this.target = target;

    if (fade > 0) {
      const ends = t + fade * 1000;
      // Before the look changes, audition included. The fade ends exactly fade x 1000 ms after the cue.
      this.fade = {
        fromPixels: this.pixelLevelsAt(t),
        starts: t,
        ends,
        endsWall: this.wallAt(t) + fade * 1000,
      };
    } else {
      this.fade = null;
    }
    this.audition = null;
    this.setPixelLook(cue, t);
    this.lastCueAt = t;
    this.lastCueAtWall = Math.round(this.wallAt(t));
    this.sequence += 1;
  }

  /** Fires a scene: its look, and its cue sequence when it has one. @param {string} sceneId */
  fire(sceneId) {
    if (!this.plan.findScene(sceneId)) refuseAction('That scene was not found.');
    const t = this.now();
    this.advanceCues(t);
    this.stopSequence();
    // Looked up again: a cue-change callback may have run while advancing.
    const scene = this.plan.findScene(sceneId);
    if (!scene) refuseAction('That scene was not found.');
    this.activeId = sceneId;
    this.applyCue(scene, t);

    this.run = startCueRun(scene, t);
    if (this.run) this.scheduleCue();
  }

  /** Applies every cue change due by t; true when something changed. @param {number} t */
  advanceCues(t) {
    const run = this.run;
    if (!run || run.nextAt === null || t < run.nextAt) return false;
    if (run.loop) {
      // Skip whole cycles that lie in the past, so that fewer than two remain to replay.
      const k = Math.max(0, Math.floor((t - run.nextAt) / run.cycle) - 1);
      run.nextAt += k * run.cycle;
    }
    while (run.nextAt !== null && run.nextAt <= t) {
      if (!run.loop && run.index + 1 >= run.cues.length) {
        run.nextAt = null;
        this.sequence += 1;
        break;
      }
      run.index = (run.index + 1) % run.cues.length;
      const at = run.nextAt;
      // Applied at its scheduled time, so a late sample sees the fade as if the change had been on time.
      this.applyCue(run.cues[run.index], at);
      run.nextAt = at + run.durations[run.index];
    }
    this.scheduleCue();
    this.onCueChange?.();
    return true;
  }

  scheduleCue() {
    if (!this.setCueTimer) return;
    if (this.run && this.run.nextAt !== null) {
      this.timerArmed = true;
      this.setCueTimer(Math.max(0, this.run.nextAt - this.now()));
    } else if (this.timerArmed) {
      this.timerArmed = false;
      this.setCueTimer(null);
    }
  }

  /** The owner's cue timer fired. */
  runCueTimer() {
    this.timerArmed = false;
    // A timer that fired early finds nothing due and is set again.
    if (!this.advanceCues(this.now())) this.scheduleCue();
  }

  /** When the running sequence next changes cue, on the engine clock; null without one. */
  nextCueAt() {
    return this.run ? this.run.nextAt : null;
  }

  /** Ends a running cue sequence where it stands. */
  endSequence() {
    this.stopSequence();
  }

  stopSequence() {
    this.run = null;
    if (this.timerArmed) {
      this.timerArmed = false;
      this.setCueTimer?.(null);
    }
  }

  resetLook() {
    this.stopSequence();
    this.activeId = null;
    this.fixtureFades.clear();
    this.target = new Map();
    this.setPixelLook(undefined, this.now());
    this.fade = null;
    this.audition = null;
    this.lastCueAt = null;
    this.lastCueAtWall = null;
    this.sequence += 1;
  }

  // ---- Snapshot --------------------------------------------------------------------------------

  /** The state sent to clients. */
  snapshot() {
    if (!this.setCueTimer) this.advanceCues(this.now());
    /** @type {Record<string, number[]>} */
    const meterValues = {};
    for (const fixture of this.plan.fixtures.slice(0, 5)) {
      Object.defineProperty(meterValues, fixture.id, {
        value: [...ShowPlan.levelsOf(fixture, this.target)],
        writable: true,
        enumerable: true,
        configurable: true,
      });
    }
    const run = this.run;
    return {
      activeId: this.activeId,
      audition: this.audition !== null,
      auditionId: this.audition ? this.audition.id : null,
      master: this.master,
      blackout: this.blackout,
      armed: this.armed,
      fadeUntil: this.fade ? this.fade.endsWall : null,
      meterValues,
      cue: run
        ? {
            number: run.index + 1,
            count: run.cues.length,
            mode: run.loop ? 'loop' : 'once',
            complete: run.nextAt === null,
          }
        : null,
      lastCueAt: this.lastCueAtWall,
      sequence: this.sequence,
    };
  }

  // ---- Actions ---------------------------------------------------------------------------------

  /**
   * A playback action {type, ...}, read (actions.js) and applied. Throws PlaybackError with the
   * action's sentence; nothing changes on failure.
   * @param {unknown} action
   */
  control(action) {
    this.apply(parseAction(action, this.plan, this.audition ? this.audition.id : null));
  }

  /**
   * An action read already; "That scene was not found." is the one failure left.
   * @param {import('./actions.js').PlaybackAction} action
   */
  apply(action) {
    switch (action.type) {
      case 'fire':
        this.fire(action.sceneId);
        return;
      case 'master':
        this.master = action.value;
        this.sequence += 1;
        return;
      case 'blackout':
        this.blackout = action.value;
        this.sequence += 1;
        return;
      case 'audition':
        this.startAudition(action);
        return;
      case 'release':
        if (!action.anyAudition && (!this.audition || action.token !== this.audition.id)) return;
        this.audition = null;
        this.sequence += 1;
        return;
      default: // a stale audition update changes nothing
    }
  }

  /** @param {import('./actions.js').AuditionAction} action */
  startAudition(action) {
    // An update of an audition that has ended meanwhile changes nothing.
    if (action.update && (!this.audition || this.audition.id !== action.token)) return;

    // The effect keeps running across updates of the same audition with the same pixels and effects.
    /** @type {AuditionEffect | null} */
    let effect = null;
    if (action.effectKey !== null) {
      const current = this.audition;
      if (
        current &&
        current.id === action.token &&
        current.effect &&
        current.effect.key === action.effectKey
      ) {
        effect = current.effect;
      } else {
        const render = createPixelRenderer(this.plan.show, action.pixelLevels, action.effects);
        effect = { key: action.effectKey, start: this.now(), render, time: null };
      }
      effect.time = action.playhead;
    }

    // The audition takes over; the fired scene stays active.
    this.stopSequence();
    const { token: id, levels, channels, released, pixels } = action;
    this.audition = { id, levels, channels, released, pixels, effect };
    this.sequence += 1;
  }

  // ---- Show changes ----------------------------------------------------------------------------

  /**
   * Whether replacing the show would touch the patch or output settings; throws when it would while
   * output is armed (unless at a cue boundary).
   * @param {unknown} show @param {{ baseline?: unknown, cueBoundary?: boolean }} [options]
   */
  checkShow(show, options = {}) {
    const baseline = options.baseline !== undefined ? outputSignature(options.baseline) : this.signature;
    const touches = outputSignature(show) !== baseline;
    if (this.armed && touches && !options.cueBoundary) refuseAction(DISARM_FIRST);
    return touches;
  }

  /**
   * Plays `show` from now on. A change that touches output freezes the current look onto the new
   * patch; any other change only swaps the document.
   * @param {any} show @param {boolean} [cueBoundary]
   */
  setShow(show, cueBoundary = false) {
    const signature = outputSignature(show);
    const touches = signature !== this.signature;
    if (this.armed && touches && !cueBoundary) refuseAction(DISARM_FIRST);
    const next = new ShowPlan(show);

    if (touches) {
      // Freeze what the rig shows now and carry it onto the new patch.
      this.stopSequence();
      const t = this.now();
      const sampled = this.valuesAt(t);
      const pixels = this.pixelsAt(t);
      this.fixtureFades.clear();
      this.target = carriedLevels(this.plan, next, sampled);
      this.audition = null;
      this.fade = null;
      this.pixelTarget = fittedLook(next, pixels);
      this.pixelEffect = null;
    }

    this.plan = next;
    this.signature = signature;
    if (this.activeId !== null && !this.plan.findScene(this.activeId)) {
      this.stopSequence();
      this.activeId = null;
    }
    this.sequence += 1;
  }

  // ---- Update hand-over ------------------------------------------------------------------------

  /** The look to carry across a restart: the levels and pixels at this instant. */
  handoffLook() {
    const t = this.now();
    return {
      activeId: this.audition ? null : this.activeId,
      master: this.master,
      blackout: this.blackout,
      target: new Map(this.valuesAt(t)),
      pixelTarget: new Map(this.pixelsAt(t)),
    };
  }

  /**
   * Assigns a carried look: the scene only when this show still has it; levels and pixels fitted to
   * this show's patch. Sequence, fades and audition end.
   * @param {{ activeId: string | null, master: number, blackout: boolean, target: LevelMap, pixelTarget: PixelLook }} look
   */
  restoreLook(look) {
    this.stopSequence();
    this.fixtureFades.clear();
    this.fade = null;
    this.audition = null;
    this.pixelEffect = null;
    this.activeId = look.activeId !== null && this.plan.findScene(look.activeId) ? look.activeId : null;
    this.master = Math.min(Math.max(look.master, 0), 100);
    this.blackout = look.blackout;
    this.target = new Map();
    for (const fixture of this.plan.fixtures) {
      const levels = look.target.get(fixture.id);
      if (levels !== undefined && levels.length === fixture.profile.channels.length)
        this.target.set(fixture.id, levels);
    }
    this.pixelTarget = fittedLook(this.plan, look.pixelTarget);
  }
}
