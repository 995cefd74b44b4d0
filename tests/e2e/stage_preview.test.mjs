// The Live stage preview against the real console: the room seen from the sound booth, a beam in
// each lit fixture's colour, pixel strips in their pixels' colours, blackout, and no polling once
// the preview is closed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { apiClient, eventually, launchBrowser, signInThroughPage, startConsole } from './harness.mjs';
import { defaultMap } from '../../web/model/map_default.js';
import { fixtureLook } from '../../web/app/live/fixture_look.js';

/** @type {Awaited<ReturnType<typeof startConsole>>} */
let booth;
/** @type {Awaited<ReturnType<typeof launchBrowser>>} */
let chromium;
/** @type {Awaited<ReturnType<typeof apiClient>>} */
let admin;
const RAIL_COLOR = 'rgb(255,32,0)';

before(async () => {
  booth = await startConsole();
  chromium = await launchBrowser();
  admin = await apiClient(booth.origin);
  const { show, revision } = await admin('state');
  show.pixelControllers = [
    { id: 'rail-controller', name: 'Rail', host: '127.0.0.1', format: 'RGB', count: 16 },
  ];
  const strip = {
    id: 'rail',
    name: 'Stage rail',
    start: { x: 20, y: 12, z: 3 },
    end: { x: 80, y: 12, z: 3 },
    patch: { controllerId: 'rail-controller', first: 1, last: 16 },
  };
  show.sanctuaryMap = { ...defaultMap(show), strips: [strip] };
  show.scenes.find((scene) => scene.id === 'message').pixels = {
    'rail-controller': [{ start: 1, end: 16, color: 'ff200000' }],
  };
  await admin('show', 'PUT', { revision, show });
});

after(async () => {
  await chromium?.close();
  await booth?.close();
});

/** The drawn beams by fixture: their fill colour. */
const beams = (page) =>
  page
    .locator('.stage-drawing .beam')
    .evaluateAll((paths) =>
      Object.fromEntries(paths.map((path) => [path.getAttribute('data-fixture'), path.getAttribute('fill')])),
    );
const stripColors = (page) =>
  page
    .locator('.stage-drawing .strip[data-strip="rail"]')
    .evaluateAll((lines) => [...new Set(lines.map((line) => line.getAttribute('stroke')))]);

test('the stage preview lights each fixture’s beam in its output colour and the strip in its pixels’ colour', async () => {
  const context = await chromium.newContext({ origin: booth.origin });
  const page = await context.newPage();
  try {
    await signInThroughPage(page, booth.origin);
    const toggle = page.getByRole('button', { name: 'Stage Preview' });
    await toggle.click();
    assert.equal(await toggle.getAttribute('aria-pressed'), 'true');
    await page.getByRole('img', { name: 'Sanctuary viewed from Sound booth' }).waitFor();

    await page.getByRole('button', { name: 'Fire Message' }).click();
    await eventually(
      async () => (await stripColors(page)).join() === RAIL_COLOR,
      8000,
      'the strip in the scene’s pixel colour',
    );
    // Once the fade has ended, every lit fixture has a beam in the colour its output gives.
    const banner = page.getByRole('region', { name: 'Now on stage' });
    await banner.getByRole('heading', { name: 'Message', exact: true }).waitFor();
    await banner.getByText('1.5s fade', { exact: true }).waitFor();
    const { show, values } = await admin('live-preview');
    const profiles = new Map(show.profiles.map((profile) => [profile.id, profile]));
    const expected = {};
    for (const fixture of show.fixtures) {
      const look = fixtureLook(
        profiles.get(fixture.profileId),
        values[fixture.id] ?? [],
        show.sanctuaryMap.fixtures[fixture.id],
      );
      if (look.intensity > 0.05) expected[fixture.id] = look.color;
    }
    assert.ok(Object.keys(expected).length > 0);
    const drawn = await eventually(
      async () => {
        const current = await beams(page);
        return Object.entries(expected).every(([id, color]) => current[id] === color) ? current : null;
      },
      5000,
      'a beam for every lit fixture in its colour',
    );
    assert.ok(
      Object.keys(drawn).every((id) => id in expected || !(id in values)),
      JSON.stringify(drawn),
    );

    await page.getByRole('button', { name: 'Blackout' }).click();
    await eventually(
      async () => Object.keys(await beams(page)).length === 0,
      5000,
      'no beams under blackout',
    );
    await page.getByRole('button', { name: 'Release blackout' }).click();
    await eventually(
      async () => Object.keys(await beams(page)).length > 0,
      5000,
      'beams back after blackout',
    );

    // Closed, the preview stops asking the console: no poll starts once the panel has gone. The
    // page's own record of its requests says when each one started, so a poll still on its way
    // at the close is told apart from a loop that kept running.
    await toggle.click();
    await page.getByRole('region', { name: 'Stage Preview' }).waitFor({ state: 'detached' });
    const closedAt = await page.evaluate(() => {
      performance.clearResourceTimings();
      return performance.now();
    });
    // Time for five polls of a loop that kept running.
    await page.waitForTimeout(800);
    const polls = await page.evaluate(
      (since) =>
        performance
          .getEntriesByType('resource')
          .filter((entry) => new URL(entry.name).pathname === '/api/live-preview' && entry.startTime >= since)
          .length,
      closedAt,
    );
    assert.equal(polls, 0);
  } finally {
    await context.close();
  }
});
