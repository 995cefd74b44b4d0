// The Program screen in a real browser against the real console: two editors on one scene, values
// written across an inverted and a normal dimmer, and a scene that cannot be saved without a name.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { apiClient, eventually, launchBrowser, signInThroughPage, startConsole } from './harness.mjs';

/** @type {Awaited<ReturnType<typeof startConsole>>} */
let booth;
/** @type {Awaited<ReturnType<typeof launchBrowser>>} */
let chromium;
/** @type {Awaited<ReturnType<typeof apiClient>>} */
let admin;

const EDITORS = [
  { username: 'alice', name: 'Alice', password: 'alice-lights-2026', role: 'editor' },
  { username: 'bruno', name: 'Bruno', password: 'bruno-lights-2026', role: 'editor' },
];

before(async () => {
  booth = await startConsole();
  chromium = await launchBrowser();
  admin = await apiClient(booth.origin);
  for (const editor of EDITORS) await admin('users', 'POST', editor);
  // An inverted dimmer beside the sample's normal key lights.
  const { show, revision } = await admin('state');
  show.profiles.push({
    id: 'inverted-dimmer',
    name: 'Inverted Dimmer',
    mode: '1 ch',
    manufacturer: 'Generic',
    type: 'dimmer',
    channels: [{ name: 'Intensity', role: 'intensity', default: 255, inverted: true }],
  });
  show.fixtures.push({
    id: 'inverted',
    name: 'Inverted Key',
    profileId: 'inverted-dimmer',
    universe: 1,
    address: 40,
  });
  await admin('show', 'PUT', { revision, show });
});

after(async () => {
  await chromium?.close();
  await booth?.close();
});

/** @param {{ username: string, password: string }} editor @param {{ clock?: boolean }} [options] */
async function editorPage(editor, options = {}) {
  const context = await chromium.newContext({ origin: booth.origin });
  const page = await context.newPage();
  if (options.clock) await page.clock.install();
  await signInThroughPage(page, booth.origin, editor.username, editor.password);
  await page.getByRole('link', { name: 'Program' }).click();
  await page.getByRole('heading', { name: 'Program', level: 1 }).waitFor();
  return { context, page };
}

const sceneNamed = async (name) => (await admin('state')).show.scenes.find((scene) => scene.name === name);
const status = (page) => page.locator('.save-status');

test('a scene changed by another editor meanwhile is kept, and the edit becomes a copy', async () => {
  const a = await editorPage(EDITORS[0], { clock: true });
  const b = await editorPage(EDITORS[1]);
  try {
    for (const { page } of [a, b]) {
      await page.getByRole('button', { name: 'Worship', exact: true }).click();
      await page.getByRole('button', { name: 'Key Light L', exact: true }).click();
      await page.getByRole('slider', { name: 'Intensity', exact: true }).waitFor();
    }
    // A edits; its save timer is held by the page's clock.
    await a.page.clock.pauseAt(Date.now() + 60_000);
    await a.page.getByRole('slider', { name: 'Intensity', exact: true }).fill('11');
    // B edits the same scene and saves it.
    await b.page.getByRole('slider', { name: 'Intensity', exact: true }).fill('222');
    await eventually(
      async () => (await sceneNamed('Worship'))?.values['key-l'][0] === 222,
      10000,
      "B's save",
    );
    await eventually(
      () => a.page.evaluate(() => document.querySelector('.save-status')?.textContent === 'Saving…'),
      10000,
      'A still unsaved',
    );
    // Now A's timer fires. Whether A has already heard of B's save from the event stream or learns
    // of it from a refused save, it must not overwrite B's scene.
    await a.page.clock.runFor(700);
    await a.page.clock.resume();
    await status(a.page)
      .getByText('Another editor changed this scene. Choose which version to keep.')
      .waitFor();
    assert.equal(await a.page.getByRole('button', { name: 'Use saved version' }).isVisible(), true);

    await a.page.getByRole('button', { name: 'Keep my edit as a copy' }).click();
    await a.page.getByText('Scene copy created.').waitFor();
    const copy = await eventually(() => sceneNamed('Worship copy'), 10000, 'the copy');
    assert.equal(copy.values['key-l'][0], 11);
    assert.notEqual(copy.id, 'worship');
    const original = await sceneNamed('Worship');
    assert.equal(original.id, 'worship');
    assert.equal(original.values['key-l'][0], 222);
    await status(a.page).getByText('Saved', { exact: true }).waitFor();
  } finally {
    await a.context.close();
    await b.context.close();
  }
});

test('one fader writes an inverted and a normal dimmer by meaning: 200 and 55', async () => {
  const { context, page } = await editorPage(EDITORS[0]);
  try {
    await page.getByRole('button', { name: 'Key Light R', exact: true }).click();
    await page.getByRole('button', { name: 'Inverted Key', exact: true }).click({ modifiers: ['Shift'] });
    const fader = page.getByRole('slider', { name: 'Intensity', exact: true });
    await fader.fill('200');
    await page.getByLabel('Scene name').fill('Inverted check');
    await status(page).getByText('Saved', { exact: true }).waitFor();
    const scene = await sceneNamed('Inverted check');
    assert.deepEqual(scene.values['key-r'], [200]);
    assert.deepEqual(scene.values.inverted, [55]);
  } finally {
    await context.close();
  }
});

test('an empty scene name is refused on the page and sends no show update', async () => {
  const { context, page } = await editorPage(EDITORS[1]);
  try {
    await page.getByRole('button', { name: 'Message', exact: true }).click();
    const revision = (await admin('state')).revision;
    let updates = 0;
    page.on('request', (request) => {
      if (request.url().endsWith('/api/show') && request.method() === 'PUT') updates += 1;
    });
    await page.getByLabel('Scene name').fill('   ');
    // The save timer's own answer: by the time it shows, the save has run and stopped at the name.
    await status(page).getByText('Enter a scene name to finish saving.').waitFor();
    assert.equal(updates, 0);
    assert.equal((await admin('state')).revision, revision);
    assert.ok(await sceneNamed('Message'));
    // The unsaved edit is not dropped by opening another scene unless the user says so.
    await page.getByRole('button', { name: 'Prayer', exact: true }).click();
    const discard = page.getByRole('dialog', { name: 'Discard unsaved edits?' });
    await discard.getByText('Enter a scene name to finish saving.', { exact: false }).waitFor();
    await discard.getByRole('button', { name: 'Cancel' }).click();
    assert.equal(await page.getByLabel('Scene name').inputValue(), '   ');
    await page.getByRole('button', { name: 'Prayer', exact: true }).click();
    await discard.getByRole('button', { name: 'Discard edits' }).click();
    assert.equal(await page.getByLabel('Scene name').inputValue(), 'Prayer');
    assert.equal(updates, 0);
  } finally {
    await context.close();
  }
});

test('an audition sends the draft as it changes: one request at a time, at most one a frame, ending on the last look', async () => {
  const { context, page } = await editorPage(EDITORS[0]);
  try {
    await page.getByRole('button', { name: 'Prayer', exact: true }).click();
    await page.getByRole('button', { name: 'House Lights', exact: true }).click();
    const sends = [];
    let open = 0;
    let most = 0;
    page.on('request', (request) => {
      if (!request.url().endsWith('/api/control')) return;
      open += 1;
      most = Math.max(most, open);
      sends.push({ body: JSON.parse(request.postData() ?? '{}') });
    });
    const settle = () => (open -= 1);
    page.on('requestfinished', (request) => request.url().endsWith('/api/control') && settle());
    page.on('requestfailed', (request) => request.url().endsWith('/api/control') && settle());

    await page.getByRole('button', { name: 'Audition', exact: true }).click();
    await page.getByRole('button', { name: 'End Audition' }).waitFor();
    const token = sends[0].body.token;
    assert.equal(sends[0].body.type, 'audition');
    assert.match(token, /^audition-[0-9a-f]{24}$/);
    assert.equal((await admin('state')).playback.auditionId, token);

    // Bursts of fader steps, each within one task as a fast drag delivers them: the first step of a
    // burst may go at once, the rest wait for the reply and leave only the newest look to send.
    const burst = (from) =>
      page.evaluate((start) => {
        const fader = /** @type {HTMLInputElement} */ (
          document.querySelector('input[type="range"][aria-label="Intensity"]')
        );
        for (let value = start; value < start + 30; value += 1) {
          fader.value = String(value);
          fader.dispatchEvent(new Event('input', { bubbles: true }));
        }
      }, from);
    await burst(10);
    await eventually(
      () => sends.at(-1)?.body.values?.house?.[0] === 39 && open === 0,
      10000,
      'the first burst sent',
    );
    const afterFirst = sends.length;
    await burst(100);
    await eventually(
      () => sends.at(-1)?.body.values?.house?.[0] === 129 && open === 0,
      10000,
      'the last look sent',
    );
    const updates = sends.filter((send) => send.body.type === 'audition-update');
    assert.ok(
      afterFirst - 1 <= 2 && sends.length - afterFirst <= 2,
      `${updates.length} updates for 60 edits`,
    );
    assert.ok(updates.every((send) => send.body.token === token));
    assert.equal(most, 1);

    await page.getByRole('button', { name: 'End Audition' }).click();
    await page.getByRole('button', { name: 'Audition', exact: true }).waitFor();
    assert.deepEqual(sends.at(-1).body, { type: 'release', token });
    assert.equal((await admin('state')).playback.audition, false);
  } finally {
    await context.close();
  }
});

test('a Senior Editor groups selected tiles, and the group button selects its members', async () => {
  await admin('users', 'POST', {
    username: 'sena',
    name: 'Sena',
    password: 'sena-lights-2026',
    role: 'senior_editor',
  });
  const { context, page } = await editorPage({ username: 'sena', password: 'sena-lights-2026' });
  try {
    await page.getByRole('button', { name: 'Stage Wash L', exact: true }).click();
    await page.getByRole('button', { name: 'Back Light', exact: true }).click({ modifiers: ['Shift'] });
    await page.getByRole('button', { name: 'Group selected' }).click();
    const dialog = page.getByRole('dialog', { name: 'Group fixtures' });
    assert.equal(await dialog.getByLabel('Group name').inputValue(), 'Fixture group');
    await dialog.getByLabel('Group name').fill('Upstage');
    await dialog.getByRole('button', { name: 'Create group' }).click();
    await page.getByRole('button', { name: 'Upstage', exact: true }).waitFor();
    assert.deepEqual(
      (await admin('state')).show.fixtureLayout.find((entry) => entry.name === 'Upstage').members,
      ['wash-l', 'back'],
    );
    await page.getByRole('button', { name: 'House Lights', exact: true }).click();
    await page.getByRole('button', { name: 'Upstage', exact: true }).click();
    await page.getByText('2 of 2 included in scene').waitFor();
    const editor = await editorPage(EDITORS[0]);
    assert.equal(await editor.page.getByRole('button', { name: 'Group selected' }).count(), 0);
    assert.equal(await editor.page.getByRole('button', { name: 'Arrange' }).count(), 0);
    await editor.context.close();
  } finally {
    await context.close();
  }
});

test('a scene deleted by another editor offers only the copy; a duplicate of a long name still saves', async () => {
  const { context, page } = await editorPage(EDITORS[1]);
  try {
    const long = 'L'.repeat(64);
    {
      const { show, revision } = await admin('state');
      show.scenes.push({
        ...show.scenes.find((scene) => scene.id === 'baptism'),
        id: 'long-name',
        name: long,
      });
      await admin('show', 'PUT', { revision, show });
    }
    await page.getByRole('button', { name: long, exact: true }).click();
    await page.getByRole('button', { name: 'Duplicate scene' }).click();
    const dialog = page.getByRole('dialog', { name: 'Duplicate scene' });
    assert.equal(await dialog.getByLabel('Scene name').inputValue(), `${'L'.repeat(58)} copy`);
    await dialog.getByRole('button', { name: 'Create scene' }).click();
    await page.getByText('Scene copy created.').waitFor();
    assert.ok(await sceneNamed(`${'L'.repeat(58)} copy`));

    await page.getByRole('button', { name: 'Baptism', exact: true }).click();
    await page.getByRole('button', { name: 'Key Light L', exact: true }).click();
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 60_000);
    await page.getByRole('slider', { name: 'Intensity', exact: true }).fill('77');
    {
      const { show, revision } = await admin('state');
      show.scenes = show.scenes.filter((scene) => scene.id !== 'baptism');
      await admin('show', 'PUT', { revision, show });
    }
    await page.getByRole('button', { name: 'Baptism', exact: true }).waitFor({ state: 'detached' });
    await page.clock.runFor(700);
    await page.clock.resume();
    await status(page)
      .getByText('Another editor changed this scene. Choose which version to keep.')
      .waitFor();
    assert.equal(await page.getByRole('button', { name: 'Use saved version' }).count(), 0);
    await page.getByRole('button', { name: 'Keep my edit as a copy' }).click();
    await page.getByText('Scene copy created.').waitFor();
    const copy = await eventually(() => sceneNamed('Baptism copy'), 10000, 'the copy');
    assert.equal(copy.values['key-l'][0], 77);
  } finally {
    await context.close();
  }
});

test('adding a cue turns a single-cue scene into one that plays its cues once; Ctrl+Z takes it back', async () => {
  const { context, page } = await editorPage(EDITORS[0]);
  try {
    await page.getByRole('button', { name: 'Communion', exact: true }).click();
    await page.getByRole('button', { name: 'Add cue' }).click();
    assert.equal(await page.getByRole('radio', { name: 'Play cues once' }).isChecked(), true);
    await page.getByRole('button', { name: /^Cue 2/ }).waitFor();
    await status(page).getByText('Saved', { exact: true }).waitFor();
    const saved = await sceneNamed('Communion');
    assert.equal(saved.sequence.mode, 'once');
    assert.equal(saved.sequence.steps.length, 1);
    assert.deepEqual(saved.sequence.steps[0].values, saved.values);

    await page.locator('body').press('Control+z');
    assert.equal(await page.getByRole('radio', { name: 'Single cue' }).isChecked(), true);
    await page.getByRole('button', { name: /^Cue 2/ }).waitFor({ state: 'detached' });
    await eventually(
      async () => (await sceneNamed('Communion')).sequence === undefined,
      10000,
      'the undo saved',
    );

    await page.getByRole('button', { name: 'Add a saved cue' }).click();
    const dialog = page.getByRole('dialog', { name: 'Add a saved cue' });
    await dialog.getByLabel('Copy from').selectOption({ label: 'Walk In' });
    await dialog.getByRole('button', { name: 'Add cue' }).click();
    await page.getByRole('button', { name: /^Cue 2/ }).waitFor();
    await eventually(
      async () => (await sceneNamed('Communion')).sequence?.steps.length === 1,
      10000,
      'the saved cue added',
    );
    const communion = await sceneNamed('Communion');
    assert.deepEqual(communion.sequence.steps[0].values, (await sceneNamed('Walk In')).values);
    assert.equal(communion.sequence.steps[0].fade, 3);
  } finally {
    await context.close();
  }
});

test('colour tools: mixed colours, one colour from the wheel for both fixtures, presets and recent colours', async () => {
  const { context, page } = await editorPage(EDITORS[1]);
  try {
    await page.getByRole('button', { name: 'New', exact: true }).click();
    await page.getByRole('button', { name: 'Stage Wash R', exact: true }).click();
    await page.getByRole('button', { name: 'LED Bar R', exact: true }).click({ modifiers: ['Shift'] });
    const red = page.getByRole('slider', { name: 'Red', exact: true });
    await red.fill('200');
    await page.getByRole('button', { name: 'LED Bar R', exact: true }).click();
    await page.getByRole('slider', { name: 'Blue', exact: true }).fill('90');
    await page.getByRole('button', { name: 'Stage Wash R', exact: true }).click({ modifiers: ['Shift'] });
    await page.getByText('Mixed colors').waitFor();

    const wheel = page.getByRole('slider', { name: 'Color wheel hue' });
    const box = await wheel.boundingBox();
    // The rim straight to the right of the centre: hue 90°, full saturation.
    await page.mouse.click(box.x + box.width - 1, box.y + box.height / 2);
    await page.getByText('Mixed colors').waitFor({ state: 'detached' });
    const status = await page.locator('.color-status').textContent();
    assert.match(status, /^#[0-9A-F]{6}$/);
    await page.getByLabel('Scene name').fill('Colour check');
    await page.locator('.save-status').getByText('Saved', { exact: true }).waitFor();
    const scene = await sceneNamed('Colour check');
    // Wash: intensity, red, green, blue, white; bar: intensity, red, green, blue, amber.
    assert.deepEqual(scene.values['wash-r'].slice(1, 4), scene.values['bar-r'].slice(1, 4));
    const [r, g, b] = scene.values['wash-r'].slice(1, 4);
    assert.equal(
      status,
      `#${[r, g, b]
        .map((part) => part.toString(16).padStart(2, '0'))
        .join('')
        .toUpperCase()}`,
    );
    assert.ok(g > r && g > b, `hue 90° is yellow-green: ${[r, g, b]}`);

    assert.equal(await page.getByRole('img', { name: 'No recent color yet' }).count(), 2);
    await page.getByRole('button', { name: 'Preset 6 · #FF0000' }).click();
    await page.locator('.color-status').getByText('#FF0000').waitFor();
    assert.equal(await page.getByRole('img', { name: 'No recent color yet' }).count(), 2);
    await page.getByLabel('RGB color').fill('#12ab34');
    await page.getByRole('button', { name: 'Recent color 1 · #12AB34' }).waitFor();
    await page.locator('.color-status').getByText('#12AB34').waitFor();
  } finally {
    await context.close();
  }
});

test('pixel effects: added over the patched strips, edited with colours, section and parameters, painted by controller and removed', async () => {
  const { defaultMap } = await import('../../web/model/map_default.js');
  // The previous test's last save may still land: take the newest revision until the change holds.
  await eventually(
    async () => {
      const { show, revision } = await admin('state');
      show.pixelControllers = [
        { id: 'pixel-front', name: 'Front Edge', host: '10.0.0.50', format: 'RGB', count: 60 },
      ];
      show.sanctuaryMap = {
        ...defaultMap(show),
        strips: [
          {
            id: 'strip-edge',
            name: 'Stage Edge',
            start: { x: 10, y: 25, z: 3 },
            end: { x: 90, y: 25, z: 3 },
            patch: { controllerId: 'pixel-front', first: 1, last: 60 },
          },
        ],
      };
      try {
        await admin('show', 'PUT', { revision, show });
        return true;
      } catch (failure) {
        if (String(failure).includes(' 409 ')) return false;
        throw failure;
      }
    },
    5000,
    'the pixel controller to be saved',
  );
  const { context, page } = await editorPage(EDITORS[0]);
  try {
    await page.getByRole('button', { name: 'Walk Out', exact: true }).click();
    const panel = page.getByRole('region', { name: 'Pixel Effects' });
    await panel.getByRole('button', { name: 'Add effect' }).click();
    await panel.getByText('Solid Wash · Solid Wash · 1 strip').waitFor();
    await panel.getByRole('button', { name: 'Edit effect' }).click();
    const dialog = page.getByRole('dialog', { name: 'Edit effect' });
    await dialog.getByLabel('Effect name').fill('Edge glow');
    await dialog.getByLabel('Effect', { exact: true }).selectOption('chase');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await panel.getByText('Edge glow · Chase · 1 strip').waitFor();
    // Reopened as a chase, the dialog offers the chase's own colours and parameters.
    await panel.getByRole('button', { name: 'Edit effect' }).click();
    await dialog.getByLabel('Color 2').fill('#00ff80');
    await dialog.getByLabel('White 2').fill('16');
    await dialog.getByLabel('Section from (%)').fill('25');
    await dialog.getByLabel('Section to (%)').fill('75');
    await dialog.getByLabel('Period (ms)').fill('2500');
    await dialog.getByLabel('Trail (%)').fill('10');
    await dialog.getByRole('checkbox', { name: 'Repeat' }).uncheck();
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.waitFor({ state: 'hidden' });

    await panel.getByRole('button', { name: 'Set pixels on Front Edge' }).click();
    const pixels = page.getByRole('dialog', { name: 'Set pixels' });
    await pixels.getByLabel('First pixel').fill('5');
    await pixels.getByLabel('Last pixel').fill('10');
    await pixels.getByLabel('Pixel color').fill('#ff8800');
    await pixels.getByRole('button', { name: 'Save' }).click();
    await page.locator('.save-status').getByText('Saved', { exact: true }).waitFor();

    // The controller's strip shows the painted pixels held still, and moves only while previewing.
    const strip = panel.getByRole('img', { name: 'Front Edge pixels' });
    const pixelsOf = () =>
      strip.evaluate((canvas) => [...canvas.getContext('2d').getImageData(0, 0, canvas.width, 1).data]);
    // Every picture the strip shows during `ms`, read on each animation frame: a held strip shows one.
    const picturesOver = (ms) =>
      strip.evaluate(
        (canvas, duration) =>
          new Promise((done) => {
            const seen = new Set();
            const end = performance.now() + duration;
            const look = () => {
              seen.add(canvas.getContext('2d').getImageData(0, 0, canvas.width, 1).data.join());
              if (performance.now() < end) requestAnimationFrame(look);
              else done([...seen]);
            };
            look();
          }),
        ms,
      );
    const held = await pixelsOf();
    assert.deepEqual(held.slice(4 * 4, 4 * 5), [255, 136, 0, 255]);
    assert.deepEqual(await picturesOver(300), [held.join()]);
    await panel.getByRole('button', { name: 'Preview effects' }).click();
    await eventually(
      async () => JSON.stringify(await pixelsOf()) !== JSON.stringify(held),
      5000,
      'the chase moving',
    );
    // Once the button offers the preview again, the strip holds the frame of the paused time.
    await panel.getByRole('button', { name: 'Pause preview' }).click();
    await panel.getByRole('button', { name: 'Preview effects' }).waitFor();
    const paused = await pixelsOf();
    assert.deepEqual(await picturesOver(300), [paused.join()]);

    let scene = await sceneNamed('Walk Out');
    assert.deepEqual(scene.pixels, { 'pixel-front': [{ start: 5, end: 10, color: 'ff880000' }] });
    assert.equal(scene.pixelEffects.length, 1);
    assert.deepEqual(
      { ...scene.pixelEffects[0], id: 'x' },
      {
        type: 'chase',
        name: 'Edge glow',
        direction: 'right',
        brightness: 75,
        colors: ['00000000', '00ff8010'],
        section: [25, 75],
        period: 2500,
        spacing: 4,
        trail: 10,
        repeat: false,
        id: 'x',
        strips: ['strip-edge'],
      },
    );
    assert.match(scene.pixelEffects[0].id, /^effect-[0-9a-f]{24}$/);

    await panel.getByRole('button', { name: 'Remove effect' }).click();
    await eventually(
      async () => {
        scene = await sceneNamed('Walk Out');
        return scene.pixelEffects === undefined;
      },
      10000,
      'the effect removed',
    );
  } finally {
    await context.close();
  }
});

test('a Senior Editor arranges tiles by dragging: beside a tile, into its group, or into a new group', async () => {
  await admin('users', 'POST', {
    username: 'tomas',
    name: 'Tomas',
    password: 'tomas-lights-2026',
    role: 'senior_editor',
  });
  {
    const { show, revision } = await admin('state');
    show.fixtureLayout = [
      'wash-l',
      'wash-r',
      { id: 'group-keys', name: 'Keys', members: ['key-l', 'key-r'] },
    ];
    await admin('show', 'PUT', { revision, show });
  }
  const { context, page } = await editorPage({ username: 'tomas', password: 'tomas-lights-2026' });
  const layout = async () => (await admin('state')).show.fixtureLayout;
  const tile = (id) => page.locator(`[data-tile="${id}"]`);
  /** @param {string} moving @param {string} target @param {number} share of the target's width */
  const drag = async (moving, target, share) => {
    const box = await tile(target).boundingBox();
    await tile(moving).dragTo(tile(target), { targetPosition: { x: box.width * share, y: box.height / 2 } });
  };
  try {
    assert.notEqual(await tile('wash-l').getAttribute('draggable'), 'true');
    await page.getByRole('button', { name: 'Arrange' }).click();
    assert.equal(await tile('wash-l').getAttribute('draggable'), 'true');

    await drag('house', 'wash-l', 0.1);
    await eventually(async () => (await layout())[0] === 'house', 10000, 'House Lights placed first');
    await drag('back', 'key-r', 0.5);
    await eventually(
      async () => JSON.stringify((await layout())[3]?.members) === JSON.stringify(['key-l', 'key-r', 'back']),
      10000,
      'Back Light joined Keys',
    );
    await drag('wash-l', 'key-l', 0.95);
    await eventually(
      async () =>
        JSON.stringify((await layout())[2]?.members) === JSON.stringify(['key-l', 'wash-l', 'key-r', 'back']),
      10000,
      'Stage Wash L after Key Light L',
    );

    // The middle of a loose tile starts a group, named by the user.
    await drag('bar-r', 'bar-l', 0.5);
    const dialog = page.getByRole('dialog', { name: 'Group fixtures' });
    await dialog.getByLabel('Group name').fill('Bars');
    await dialog.getByRole('button', { name: 'Create group' }).click();
    await page.getByRole('button', { name: 'Bars', exact: true }).waitFor();
    const bars = (await layout()).find((entry) => entry.name === 'Bars');
    assert.deepEqual(bars.members, ['bar-l', 'bar-r']);

    await page.getByRole('button', { name: 'Done' }).click();
    assert.notEqual(await tile('wash-l').getAttribute('draggable'), 'true');
  } finally {
    await context.close();
  }
});
