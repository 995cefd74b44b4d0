// The sign-in family against the real console: first administrator, wrong passwords, replies that
// are not the console's, operator role gating, sign-in secrets in the address, and signing out.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { apiClient, launchBrowser, signInThroughPage, startConsole } from './harness.mjs';

/** @type {Awaited<ReturnType<typeof startConsole>>} */
let booth;
/** @type {Awaited<ReturnType<typeof launchBrowser>>} */
let chromium;
const FIRST_ADMIN = { username: 'grace', password: 'morning-light-7' };

before(async () => {
  booth = await startConsole({ admin: false });
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await booth?.close();
});

async function newPage(options = {}) {
  const context = await chromium.newContext({ origin: booth.origin, ...options });
  return { context, page: await context.newPage() };
}

test('the booth computer creates the first administrator and lands on Live', async () => {
  const { context, page } = await newPage();
  try {
    await page.goto(`${booth.origin}/`);
    await page.getByRole('heading', { name: 'Create the first admin' }).waitFor();
    await page.getByText('Set up the administrator login for this console.').waitFor();
    await page.getByLabel('Display name').fill('Grace Hopper');
    await page.getByLabel('Username').fill(FIRST_ADMIN.username);
    await page.getByLabel('Password').fill(FIRST_ADMIN.password);
    await page.getByRole('checkbox').check();
    await page.getByRole('button', { name: 'Create administrator' }).click();
    await page.getByRole('heading', { name: 'Live control' }).waitFor();
    assert.equal(await page.title(), 'Live · Pellora Lighting');
    assert.equal(new URL(page.url()).hash, '#live');
    const account = page.locator('.account');
    assert.match(await account.textContent(), /Grace Hopper.*Administrator/);
  } finally {
    await context.close();
  }
});

test('sign-in failures show the console’s sentence, or a plain one when the reply is not the console’s', async () => {
  const { context, page } = await newPage();
  try {
    await page.goto(`${booth.origin}/`);
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    await page.getByText('Use your Pellora Lighting console account.').waitFor();
    await page.getByLabel('Username').fill(FIRST_ADMIN.username);
    await page.getByLabel('Password').fill('not-the-password');
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    const error = page.locator('.sign-in-form .form-error');
    await page.waitForFunction(() => document.querySelector('.sign-in-form .form-error')?.textContent !== '');
    const consoleSentence = await error.textContent();
    assert.ok(consoleSentence && !/JSON|Unexpected/.test(consoleSentence), consoleSentence ?? '');

    const replies = [
      { status: 502, contentType: 'text/html', body: '<html><body>Bad gateway</body></html>' },
      { status: 200, contentType: 'application/json', body: '' },
      { status: 200, contentType: 'text/plain', body: '{"user":' },
    ];
    for (const reply of replies) {
      await page.route('**/api/login', (route) => route.fulfill(reply));
      await page.getByRole('button', { name: 'Sign in', exact: true }).click();
      await page.waitForFunction(() => document.querySelector('.sign-in-form .form-error')?.textContent === 'The console could not complete the request.');
      await page.unroute('**/api/login');
    }
    await page.route('**/api/login', (route) => route.abort('connectionrefused'));
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await page.waitForFunction(() => document.querySelector('.sign-in-form .form-error')?.textContent === 'The connection to the console is down.');
  } finally {
    await context.close();
  }
});

test('an operator following a link to Patch lands on Live and sees only Live', async () => {
  const admin = await apiClient(booth.origin, FIRST_ADMIN.username, FIRST_ADMIN.password);
  await admin('users', 'POST', { username: 'usher', name: 'Usher Team', password: 'side-door-2026', role: 'operator' });
  const { context, page } = await newPage({ touch: true });
  try {
    await page.goto(`${booth.origin}/#patch?universe=2`);
    await page.getByLabel('Username').fill('usher');
    await page.getByLabel('Password').fill('side-door-2026');
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await page.getByRole('heading', { name: 'Live control' }).waitFor();
    assert.equal(await page.title(), 'Live · Pellora Lighting');
    assert.equal(new URL(page.url()).hash, '#live');
    const links = await page.getByRole('navigation', { name: 'Console' }).getByRole('link').allTextContents();
    assert.deepEqual(links, ['Live']);
    // The address bar is a way in too.
    await page.evaluate(() => (window.location.hash = '#settings?tab=users'));
    await page.waitForFunction(() => window.location.hash === '#live');
  } finally {
    await context.close();
  }
});

test('sign-in secrets in the address are removed from it and from the history', async () => {
  const { context, page } = await newPage();
  try {
    const secret = `#booth-session=${'1'.repeat(8)}-1111-4111-8111-${'1'.repeat(12)}.${'ab'.repeat(32)}`;
    await page.goto(`${booth.origin}/${secret}`);
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    assert.equal(new URL(page.url()).hash, '');
    // The entry was replaced, not added after: going back leaves the page without meeting it.
    await page.goBack();
    assert.ok(!page.url().includes('booth-session'), page.url());
  } finally {
    await context.close();
  }
});

test('signing out returns to the sign-in screen, and the next page load asks again', async () => {
  const { context, page } = await newPage();
  try {
    await signInThroughPage(page, booth.origin, FIRST_ADMIN.username, FIRST_ADMIN.password);
    await page.locator('.account').getByRole('button', { name: 'Sign out' }).click();
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    await page.reload();
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
  } finally {
    await context.close();
  }
});
