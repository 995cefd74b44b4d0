// Preview mode: the page files served as they are by a plain static server, with no console at
// all; the show lives in the browser and the browser engine plays it.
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

const bannerTitle = (page) => page.getByRole('region', { name: 'Now on stage' }).getByRole('heading');
const cardIds = (page) =>
  page.locator('.scene-card').evaluateAll((cards) => cards.map((card) => card.getAttribute('data-scene-id')));

test('preview opens without a console, plays the demonstration show and survives a reload', async () => {
  const context = await chromium.newContext({ origin });
  const page = await context.newPage();
  const consoleCalls = [];
  page.on('request', (request) => request.url().includes('/api/') && consoleCalls.push(request.url()));
  try {
    await page.goto(`${origin}/`);
    await page.getByRole('heading', { name: 'Live control' }).waitFor();
    assert.equal(await page.getByTestId('status-chip').textContent(), 'Simulation');
    assert.equal(await bannerTitle(page).textContent(), 'Walk In');
    assert.equal(
      await page.getByRole('button', { name: 'Fire Walk In' }).getAttribute('aria-pressed'),
      'true',
    );
    assert.ok(
      (await page.getByRole('navigation', { name: 'Console' }).getByRole('link').allTextContents()).includes(
        'Settings',
      ),
    );

    await page.getByRole('button', { name: 'Fire Worship' }).click();
    await eventually(
      async () => (await bannerTitle(page).textContent()) === 'Worship',
      3000,
      'Worship on the banner',
    );
    await page.getByText(/^Cue 2 of 3 · Playing once$/).waitFor({ timeout: 5000 });

    const before = await cardIds(page);
    await page.getByRole('button', { name: 'Fire Walk In' }).focus();
    await page.keyboard.press('Alt+ArrowRight');
    await eventually(async () => (await cardIds(page))[1] === before[0], 3000, 'the moved card');
    const moved = await cardIds(page);

    await page.reload();
    await page.getByRole('heading', { name: 'Live control' }).waitFor();
    assert.deepEqual(await cardIds(page), moved);
    assert.equal(await bannerTitle(page).textContent(), 'Walk In');
    assert.deepEqual(consoleCalls, []);
  } finally {
    await context.close();
  }
});

test('two preview tabs converge on the newer order and the newer show', async () => {
  const context = await chromium.newContext({ origin });
  const a = await context.newPage();
  const b = await context.newPage();
  try {
    await a.goto(`${origin}/`);
    await b.goto(`${origin}/`);
    await a.getByRole('heading', { name: 'Live control' }).waitFor();
    await b.getByRole('heading', { name: 'Live control' }).waitFor();
    const first = (await cardIds(a))[0];
    await a.locator(`[data-scene-id="${first}"]`).focus();
    await a.keyboard.press('Alt+ArrowRight');
    await eventually(
      async () => (await cardIds(b)).join() === (await cardIds(a)).join() && (await cardIds(b))[0] !== first,
      3000,
      'tab B to take the order',
    );

    // A newer show written by another tab is taken over; an older one is not.
    await a.evaluate(() => {
      const record = JSON.parse(localStorage.getItem('pellora-lighting.show.v1') ?? '{}');
      record.revision += 1;
      record.show.name = 'Evening Service';
      localStorage.setItem('pellora-lighting.show.v1', JSON.stringify(record));
    });
    await b.locator('.show-name', { hasText: 'Evening Service' }).waitFor({ timeout: 3000 });
    // A listener of the test's, added after the page's own, tells when tab B has dealt with the
    // older show: the page's listener and the redraw it asks for have run by then.
    await b.evaluate(() => {
      /** @type {any} */ (window).olderShowHeard = new Promise((done) =>
        window.addEventListener('storage', () => done(undefined), { once: true }),
      );
    });
    await a.evaluate(() => {
      const record = JSON.parse(localStorage.getItem('pellora-lighting.show.v1') ?? '{}');
      record.revision -= 5;
      record.show.name = 'Old Service';
      localStorage.setItem('pellora-lighting.show.v1', JSON.stringify(record));
    });
    await b.evaluate(() => /** @type {any} */ (window).olderShowHeard);
    assert.equal(await b.locator('.show-name').textContent(), 'Evening Service');
  } finally {
    await context.close();
  }
});

test('an unreadable saved show falls back to the demonstration show and says so', async () => {
  const context = await chromium.newContext({ origin });
  const page = await context.newPage();
  try {
    await page.goto(`${origin}/`);
    await page.evaluate(() =>
      localStorage.setItem('pellora-lighting.show.v1', '{"revision":3,"show":{"name":"broken"}}'),
    );
    await page.reload();
    await page.getByText('The saved preview show could not be loaded.').waitFor();
    assert.equal(await bannerTitle(page).textContent(), 'Walk In');
  } finally {
    await context.close();
  }
});

test('the stage preview draws the demonstration room from the browser engine, and its choice is remembered', async () => {
  const context = await chromium.newContext({ origin });
  const page = await context.newPage();
  try {
    await page.goto(`${origin}/`);
    await page.getByRole('button', { name: 'Stage Preview' }).click();
    await page.getByRole('img', { name: /^Sanctuary viewed from / }).waitFor();
    await page.getByRole('button', { name: 'Fire Worship' }).click();
    await eventually(
      async () => (await page.locator('.stage-drawing .beam').count()) > 0,
      5000,
      'beams from the local engine',
    );
    assert.ok((await page.locator('.stage-drawing .room-line').count()) > 0);
    await page.reload();
    assert.equal(
      await page.getByRole('button', { name: 'Stage Preview' }).getAttribute('aria-pressed'),
      'true',
    );
    await page.getByRole('region', { name: 'Stage Preview' }).waitFor();
  } finally {
    await context.close();
  }
});
