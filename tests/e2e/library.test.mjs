// The Library page in a real browser against the real console: finding a catalog model, saving
// its personalities into the show once each, the show's own profiles, paging, a catalog that fails
// to load and the show's profile limit.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { apiClient, eventually, launchBrowser, signInThroughPage, startConsole } from './harness.mjs';

/** @type {Awaited<ReturnType<typeof startConsole>>} */
let booth;
/** @type {Awaited<ReturnType<typeof launchBrowser>>} */
let chromium;
/** @type {Awaited<ReturnType<typeof apiClient>>} */
let admin;

before(async () => {
  booth = await startConsole();
  chromium = await launchBrowser();
  admin = await apiClient(booth.origin);
});

after(async () => {
  await chromium?.close();
  await booth?.close();
});

async function libraryPage() {
  const context = await chromium.newContext({ origin: booth.origin });
  const page = await context.newPage();
  await signInThroughPage(page, booth.origin);
  await page.getByRole('link', { name: 'Library' }).click();
  await page.getByRole('heading', { name: 'Fixture profiles', level: 1 }).waitFor();
  return { context, page };
}

const europeProfiles = async () =>
  (await admin('state')).show.profiles.filter((profile) => profile.source?.key === 'adb/europe-105');

const card = (page, name) =>
  page.getByRole('article').filter({ has: page.getByRole('heading', { name, exact: true }) });

const notice = (page) => page.getByRole('status').filter({ hasText: /saved to this show/ });

test('an editor saves a catalog personality into the show once, with its source and beam', async () => {
  const { context, page } = await libraryPage();
  try {
    await page.getByText('Find fixture personalities and channel assignments.').waitFor();
    assert.equal(
      await page.getByRole('tab', { name: 'Show profiles' }).getAttribute('aria-selected'),
      'true',
    );
    await page.getByRole('tab', { name: 'All profiles' }).click();
    await page.waitForURL(/#library\?tab=catalog$/);
    const search = page.getByLabel('Search profiles');
    assert.equal(await search.getAttribute('placeholder'), 'Model, mode or manufacturer');
    await search.fill('europe 105');
    await card(page, 'Europe 105').getByRole('button', { name: 'View profile' }).click();

    const dialog = page.getByRole('dialog', { name: 'ADB · Europe 105' });
    await dialog.getByLabel('DMX personality').selectOption({ label: 'DN 105 1000W · 1 channel' });
    await dialog.getByText('1 channel · Dimmer · Open Fixture Library · 9–20° variable beam').waitFor();
    assert.equal(
      await dialog.getByRole('link', { name: 'Open Fixture Library profile' }).getAttribute('href'),
      'https://open-fixture-library.org/adb/europe-105',
    );
    await dialog.getByRole('button', { name: 'Save to show' }).click();
    await notice(page).filter({ hasText: 'Europe 105 · DN 105 1000W saved to this show.' }).waitFor();
    assert.ok(await dialog.getByRole('button', { name: 'Saved to show' }).isDisabled());

    const [saved] = await europeProfiles();
    assert.deepEqual(saved.source, { kind: 'ofl', key: 'adb/europe-105', revision: '2018-07-21' });
    assert.deepEqual(saved.beam, { type: 'variable', min: 9, max: 20 });
    assert.equal(saved.mode, 'DN 105 1000W');

    // Opened again, the same personality is already saved; another one is a second profile.
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await card(page, 'Europe 105').getByRole('button', { name: 'View profile' }).click();
    await dialog.getByLabel('DMX personality').selectOption({ label: 'DN 105 1000W · 1 channel' });
    assert.ok(await dialog.getByRole('button', { name: 'Saved to show' }).isDisabled());
    await dialog.getByLabel('DMX personality').selectOption({ label: 'DW 105 1200W · 1 channel' });
    await dialog.getByText('1 channel · Dimmer · Open Fixture Library · 15–38° variable beam').waitFor();
    await dialog.getByRole('button', { name: 'Save to show' }).click();
    await dialog.getByRole('button', { name: 'Saved to show' }).waitFor();
    assert.deepEqual((await europeProfiles()).map((profile) => profile.mode).sort(), [
      'DN 105 1000W',
      'DW 105 1200W',
    ]);
    await dialog.getByRole('button', { name: 'Cancel' }).click();

    // The show's own list offers both saved personalities and the channel list of each.
    await page.getByRole('tab', { name: 'Show profiles' }).click();
    await page.waitForURL(/#library$/);
    await search.fill('europe');
    const showCard = card(page, 'Europe 105');
    await showCard.getByLabel('Saved personality').selectOption({ label: 'DW 105 1200W · 1 channel' });
    await showCard.getByText('ADB · DW 105 1200W · 1 channel').waitFor();
    await showCard.getByRole('button', { name: 'View profile' }).click();
    const view = page.getByRole('dialog', { name: 'Europe 105 · DW 105 1200W' });
    await view.getByText('1 channel · Dimmer · Open Fixture Library · 15–38° variable beam').waitFor();
    await view.getByText('Intensity · Default 1 · Fade').waitFor();
  } finally {
    await context.close();
  }
});

test('the whole catalog is listed 24 cards at a time, and a search resets the page', async () => {
  const { context, page } = await libraryPage();
  try {
    await page.getByRole('tab', { name: 'All profiles' }).click();
    const count = page.getByRole('status').filter({ hasText: /^\d+ profiles$/ });
    await count.waitFor();
    const total = Number((await count.textContent())?.split(' ')[0]);
    assert.ok(total > 600, `${total} profiles listed`);
    const cards = page.getByRole('tabpanel').locator('.profile-cards').first().getByRole('article');
    assert.equal(await cards.count(), 24);
    await page.getByRole('button', { name: 'Show more' }).click();
    await eventually(async () => (await cards.count()) === 48, 5000, '48 cards');
    await eventually(
      () => cards.nth(24).evaluate((element) => element === document.activeElement),
      5000,
      'the first new card focused',
    );
    await page.getByLabel('Search profiles').fill('par');
    await eventually(async () => (await cards.count()) === 24, 5000, 'back to 24 cards');
    await page.getByLabel('Search profiles').fill('no such lamp anywhere');
    await page.getByRole('heading', { name: 'No matching profiles' }).waitFor();
  } finally {
    await context.close();
  }
});

test('a catalog that fails to load says so and loads on Retry', async () => {
  const context = await chromium.newContext({ origin: booth.origin });
  const page = await context.newPage();
  try {
    let refused = 0;
    await page.route('**/catalog/index.json', (route) => {
      refused += 1;
      return route.fulfill({ status: 503, body: 'busy' });
    });
    await signInThroughPage(page, booth.origin);
    await page.goto(`${booth.origin}/#library?tab=catalog`);
    await page.getByText('Catalog unavailable.').waitFor();
    assert.equal(refused, 1);
    await page.unroute('**/catalog/index.json');
    await page.getByRole('button', { name: 'Retry' }).click();
    await page.getByLabel('Search profiles').fill('europe 105');
    await card(page, 'Europe 105').waitFor();
  } finally {
    await context.close();
  }
});

test('a show holding 100 profiles refuses another with the limit sentence', async () => {
  const { show, revision } = await admin('state');
  const filler = show.profiles.find((profile) => profile.id === 'generic-dimmer') ?? show.profiles[0];
  for (let i = show.profiles.length; i < 100; i += 1)
    show.profiles.push({ ...structuredClone(filler), id: `filler-${String(i).padStart(3, '0')}` });
  await admin('show', 'PUT', { revision, show });
  const { context, page } = await libraryPage();
  try {
    await page.getByRole('tab', { name: 'All profiles' }).click();
    await page.getByLabel('Search profiles').fill('europe 105');
    await card(page, 'Europe 105').getByRole('button', { name: 'View profile' }).click();
    const dialog = page.getByRole('dialog', { name: 'ADB · Europe 105' });
    await dialog.getByLabel('DMX personality').selectOption({ label: 'DS 105 1000W · 1 channel' });
    await dialog.getByRole('button', { name: 'Save to show' }).click();
    await dialog
      .getByRole('alert')
      .filter({
        hasText: 'Remove an unused profile before adding another. The show can store 100 profiles.',
      })
      .waitFor();
    assert.equal((await admin('state')).show.profiles.length, 100);
  } finally {
    await context.close();
  }
});
