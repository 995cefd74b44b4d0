// Settings in preview mode: the page files served by a plain static server with no console; the
// show, its backups and its replacements live in this browser.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, startStaticPages } from './harness.mjs';

/** @type {Awaited<ReturnType<typeof startStaticPages>> | undefined} */
let pages;
let origin = '';
let folder = '';
/** @type {Awaited<ReturnType<typeof launchBrowser>>} */
let chromium;

before(async () => {
  pages = await startStaticPages();
  origin = pages.origin;
  folder = await mkdtemp(join(tmpdir(), 'pellora-settings-preview-'));
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await pages?.close();
  await rm(folder, { recursive: true, force: true });
});

const notice = (page) => page.getByRole('status').filter({ hasText: /\S/ }).first();
const storedShow = (page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem('pellora-lighting.show.v1') ?? 'null'));

test('in preview a backup round trip and a cleared show stay in this browser across a reload', async () => {
  const context = await chromium.newContext({ origin });
  const page = await context.newPage();
  try {
    await page.goto(`${origin}/#settings`);
    assert.equal(await page.getByRole('tab', { name: 'Updates' }).count(), 0);
    const original = (await storedShow(page)).show;

    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Download Backup' }).click(),
    ]);
    const file = join(folder, download.suggestedFilename());
    await download.saveAs(file);
    const backup = JSON.parse(await readFile(file, 'utf8'));
    backup.liveOrder = [...backup.show.scenes.map((scene) => scene.id)].reverse();
    await writeFile(file, JSON.stringify(backup));

    await page.getByText('Replace Current Show').click();
    await page.getByRole('button', { name: 'Clear Current Show' }).click();
    await page
      .getByRole('dialog', { name: 'Load New Show?' })
      .getByRole('button', { name: 'Load show' })
      .click();
    await notice(page).filter({ hasText: 'Show loaded.' }).waitFor();
    await page.reload();
    await page.getByLabel('Show Name').waitFor();
    assert.equal(await page.getByLabel('Show Name').inputValue(), 'New Show');

    await page.getByLabel('Backup file').setInputFiles(file);
    const dialog = page.getByRole('dialog', { name: `Restore ${original.name}?` });
    await dialog.getByText('Replace “New Show” on this device.').waitFor();
    await dialog.getByRole('button', { name: 'Restore backup' }).click();
    await notice(page).filter({ hasText: 'Show backup restored.' }).waitFor();
    await page.reload();
    await page.getByLabel('Show Name').waitFor();
    const stored = await storedShow(page);
    assert.deepEqual(stored.show, original);
    assert.deepEqual(stored.liveGrid.order, backup.liveOrder);
  } finally {
    await context.close();
  }
});
