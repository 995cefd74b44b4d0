// Program in preview mode: no console, the show kept in browser storage. A link opens a scene at a
// cue, range buttons write a moving head's shutter, and the saved scene survives a reload.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { eventually, launchBrowser, startStaticPages } from './harness.mjs';

/** @type {Awaited<ReturnType<typeof startStaticPages>> | undefined} */
let pages;
let origin = '';
/** @type {Awaited<ReturnType<typeof launchBrowser>>} */
let chromium;

before(async () => {
  pages = await startStaticPages();
  origin = pages.origin;
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await pages?.close();
});

/** @param {import('playwright-core').Page} page */
const storedScene = (page, id) =>
  page.evaluate(
    (sceneId) =>
      JSON.parse(localStorage.getItem('pellora-lighting.show.v1') ?? '{}').show?.scenes?.find(
        (scene) => scene.id === sceneId,
      ),
    id,
  );

test('a Program link opens its scene and cue; range buttons and names save into the preview show', async () => {
  const context = await chromium.newContext({ origin });
  const page = await context.newPage();
  try {
    await page.goto(`${origin}/#program?scene=worship&cue=2`);
    await page.getByRole('heading', { name: 'Program', level: 1 }).waitFor();
    assert.equal(await page.getByLabel('Scene name').inputValue(), 'Worship');
    assert.equal(await page.getByRole('button', { name: /^Cue 2/ }).getAttribute('aria-current'), 'true');
    assert.equal(await page.getByRole('radio', { name: 'Play cues once' }).isChecked(), true);

    await page.getByRole('button', { name: 'Moving Heads', exact: true }).click();
    const shutter = page.getByRole('group', { name: 'Shutter' });
    assert.equal(await shutter.getByRole('button', { name: 'Open' }).getAttribute('aria-pressed'), 'true');
    await shutter.getByRole('button', { name: 'Closed' }).click();
    assert.equal(await shutter.getByRole('button', { name: 'Closed' }).getAttribute('aria-pressed'), 'true');
    await page.getByLabel('Scene name').fill('Worship Set');
    await page.locator('.save-status').getByText('Saved', { exact: true }).waitFor();
    const saved = await storedScene(page, 'worship');
    assert.equal(saved.name, 'Worship Set');
    assert.equal(saved.sequence.steps[0].values['mover-l'][4], 0);
    assert.equal(saved.sequence.steps[0].values['mover-r'][4], 0);
    assert.equal(saved.values['mover-l'][4], 255);

    await page.reload();
    await page.getByRole('heading', { name: 'Program', level: 1 }).waitFor();
    await eventually(
      async () => (await page.getByLabel('Scene name').inputValue()) === 'Worship Set',
      5000,
      'the saved name after reload',
    );
  } finally {
    await context.close();
  }
});
