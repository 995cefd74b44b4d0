// Program with the largest selection a show allows: 512 fixtures (RGBW washes and dimmers over six
// universes), all selected, in Chromium slowed four times (CDP CPU throttling), against the real
// console. Prints the time of a whole redraw (switching scenes) and of one fader drag step, each
// from the input until the page is drawn and laid out, as wall-clock time under throttling, and the
// page's main-thread time per step from a trace (script, style and layout), which leaves out the
// time the renderer waited for a core on a shared machine.
// Prints figures; never passes or fails on speed.
// Run: PELLORA_BOOTH_BINARY=/work/bin/pellora-booth node bench/program_redraw.mjs
import os from 'node:os';
import {
  apiClient,
  launchBrowser,
  mainThreadTime,
  signInThroughPage,
  startConsole,
} from '../tests/e2e/harness.mjs';

const FIXTURES = 512;
const RUNS = Number(process.env.RUNS ?? 15);
const THROTTLE = 4;

/** 512 fixtures grouped as one, and two scenes that set all of them. */
function bigShow(show) {
  const fixtures = [];
  const perUniverse = 100;
  for (let k = 0; k < FIXTURES; k += 1) {
    const universe = Math.floor(k / perUniverse) + 1;
    const wash = k % 2 === 0;
    fixtures.push({
      id: `fixture-${k}`,
      name: `${wash ? 'Wash' : 'Dimmer'} ${k + 1}`,
      profileId: wash ? 'generic-rgbw' : 'generic-dimmer',
      universe,
      address: 1 + (k % perUniverse) * 5,
    });
  }
  const universes = Array.from({ length: Math.ceil(FIXTURES / perUniverse) }, (_, k) => ({
    id: k + 1,
    name: `Universe ${k + 1}`,
  }));
  const levels = (seed) =>
    Object.fromEntries(
      fixtures.map((fixture, k) => [
        fixture.id,
        fixture.profileId === 'generic-rgbw'
          ? [(seed + k) % 256, 255, (seed * 3) % 256, k % 256, 0]
          : [(seed + 2 * k) % 256],
      ]),
    );
  return {
    ...show,
    universes,
    fixtures,
    fixtureLayout: [{ id: 'everyone', name: 'Everyone', members: fixtures.map((fixture) => fixture.id) }],
    scenes: [
      { id: 'scene-a', name: 'Big A', color: 'violet', fade: 2, values: levels(10) },
      { id: 'scene-b', name: 'Big B', color: 'blue', fade: 2, values: levels(90) },
    ],
    triggers: [],
    outputs: [],
  };
}

/**
 * Milliseconds from running `act` in the page until its redraw is rendered, styled and laid out
 * (painting waits for the next frame and is not counted). The page then rests for two frames.
 */
const wallTime = (page, act, done = 'true') =>
  page.evaluate(
    async ([source, until]) => {
      // eslint-disable-next-line no-new-func
      const finished = new Function(`return ${until};`);
      const start = performance.now();
      // eslint-disable-next-line no-new-func
      new Function(source)();
      await Promise.resolve(); // the redraw runs as a microtask
      await Promise.resolve();
      if (!finished()) {
        // A scene change first finishes the draft's save; wait for the new scene's redraw.
        await new Promise((resolve) => {
          const observer = new MutationObserver(() => {
            if (!finished()) return;
            observer.disconnect();
            resolve(undefined);
          });
          observer.observe(document.body, {
            subtree: true,
            childList: true,
            attributes: true,
            characterData: true,
          });
        });
      }
      void document.body.offsetHeight;
      const elapsed = performance.now() - start;
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      return elapsed;
    },
    [act, done],
  );

/** Wall-clock milliseconds of one step. */
async function timed(page, act, into, until = 'true') {
  into.push(await wallTime(page, act, until));
}

/** Runs `steps` under a trace; returns the main thread's time. */
async function traced(cdp, steps) {
  const events = [];
  const collect = (data) => events.push(...data.value);
  cdp.on('Tracing.dataCollected', collect);
  const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.start', {
    categories: 'devtools.timeline,toplevel,__metadata',
    transferMode: 'ReportEvents',
  });
  await steps();
  await cdp.send('Tracing.end');
  await done;
  cdp.off('Tracing.dataCollected', collect);
  const { script, layout, style } = mainThreadTime(events);
  return script + layout + style;
}

const percentile = (values, p) => {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
const describe = (values) =>
  `median ${percentile(values, 50).toFixed(1)} ms, p90 ${percentile(values, 90).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms (${values.length} runs)`;

const booth = await startConsole();
const chromium = await launchBrowser();
try {
  const admin = await apiClient(booth.origin);
  const { show, revision } = await admin('state');
  await admin('show', 'PUT', { revision, show: bigShow(show) });
  const context = await chromium.newContext({
    origin: booth.origin,
    viewport: { width: 1400, height: 1000 },
  });
  const page = await context.newPage();
  await signInThroughPage(page, booth.origin);
  await page.getByRole('link', { name: 'Program' }).click();
  await page.getByRole('button', { name: 'Big A', exact: true }).click();
  await page.getByRole('button', { name: 'Everyone', exact: true }).click();
  await page.getByText('· 256 of 512').first().waitFor();
  const cdp = await context.newCDPSession(page);

  const clickScene = (name) =>
    `[...document.querySelectorAll('.scene-entry')].find((b) => b.textContent === ${JSON.stringify(name)}).click()`;
  const drag = (run) =>
    `const fader = document.querySelector('input[type="range"][aria-label="Intensity"]'); fader.value = '${20 + ((run * 7) % 200)}'; fader.dispatchEvent(new Event('input', { bubbles: true }));`;
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: THROTTLE });
  const redraws = [];
  const redrawThread = await traced(cdp, async () => {
    for (let run = 0; run < RUNS; run += 1) {
      const name = run % 2 === 0 ? 'Big B' : 'Big A';
      await timed(
        page,
        clickScene(name),
        redraws,
        `document.querySelector('.scene-entry[aria-current]')?.textContent === ${JSON.stringify(name)}`,
      );
    }
  });
  const dragSteps = [];
  const dragThread = await traced(cdp, async () => {
    for (let run = 0; run < RUNS * 2; run += 1) await timed(page, drag(run), dragSteps);
  });
  const [load] = os.loadavg();
  console.log(
    `Program, ${FIXTURES} fixtures selected, CPU throttled ${THROTTLE}x (load average ${load.toFixed(2)})`,
  );
  console.log(
    `  whole redraw (switch scene): ${describe(redraws)}; main thread ${(redrawThread / redraws.length).toFixed(1)} ms a redraw   aim < 100 ms`,
  );
  console.log(
    `  fader drag step:             ${describe(dragSteps)}; main thread ${(dragThread / dragSteps.length).toFixed(1)} ms a step   aim < 16 ms`,
  );
} finally {
  await chromium.close();
  await booth.close();
}
