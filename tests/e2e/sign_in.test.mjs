// The sign-in family against the real console: first administrator, wrong passwords, replies that
// are not the console's, operator role gating, sign-in secrets in the address, the workspace flows
// and their failures, the shared operator PIN, and signing out.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { apiClient, eventually, launchBrowser, signInThroughPage, startConsole } from './harness.mjs';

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
      await page.waitForFunction(
        () =>
          document.querySelector('.sign-in-form .form-error')?.textContent ===
          'The console could not complete the request.',
      );
      await page.unroute('**/api/login');
    }
    await page.route('**/api/login', (route) => route.abort('connectionrefused'));
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await page.waitForFunction(
      () =>
        document.querySelector('.sign-in-form .form-error')?.textContent ===
        'The connection to the console is down.',
    );
  } finally {
    await context.close();
  }
});

test('an operator following a link to Patch lands on Live and sees only Live', async () => {
  const admin = await apiClient(booth.origin, FIRST_ADMIN.username, FIRST_ADMIN.password);
  await admin('users', 'POST', {
    username: 'usher',
    name: 'Usher Team',
    password: 'side-door-2026',
    role: 'operator',
  });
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

/** What the console itself answers to a sign-in request from a browser with no session. */
async function consoleSentence(path, body) {
  const reply = await fetch(`${booth.origin}/api/${path}`, {
    method: 'POST',
    headers: { Origin: booth.origin, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  assert.ok(!reply.ok, `${path} unexpectedly succeeded`);
  return (await reply.json()).error;
}

/**
 * The console's own session reply with some members changed, for the states a booth reaches only
 * with a church workspace behind it (this suite has none to reach).
 */
async function sessionAs(page, changes) {
  await page.route('**/api/session', async (route) => {
    const reply = await route.fetch();
    await route.fulfill({ response: reply, json: { ...(await reply.json()), ...changes } });
  });
}

const problem = (page) => page.locator('.sign-in-problem');

test('the workspace’s hand-backs in the address post to their routes and show the console’s answer', async () => {
  const id = '3d0c5a8e-7f1b-4e2a-9c6d-0b1a2c3d4e5f';
  const code = 'c0de'.repeat(16);
  const cases = [
    { hash: `#booth-session=${id}.${code}`, path: 'booth/sign-in/complete', body: { id, code } },
    { hash: `#registered-booth=${id}`, path: 'booth/registration/complete', body: { id } },
    { hash: `#open-booth=${id}`, path: 'booth/sign-in', body: { booth: id } },
  ];
  for (const entry of cases) {
    const { context, page } = await newPage();
    try {
      const posted = page.waitForRequest(
        (request) => request.method() === 'POST' && new URL(request.url()).pathname.startsWith('/api/booth/'),
      );
      await page.goto(`${booth.origin}/${entry.hash}`);
      const request = await posted;
      assert.equal(new URL(request.url()).pathname, `/api/${entry.path}`, entry.hash);
      assert.deepEqual(request.postDataJSON(), entry.body, entry.hash);
      await page.getByRole('heading', { name: 'Sign in' }).waitFor();
      assert.equal(
        await problem(page).textContent(),
        await consoleSentence(entry.path, entry.body),
        entry.hash,
      );
      assert.equal(new URL(page.url()).hash, '');
    } finally {
      await context.close();
    }
  }
  // A hand-back in any other shape is dropped without a request.
  const { context, page } = await newPage();
  try {
    const posts = [];
    page.on('request', (request) => request.method() === 'POST' && posts.push(request.url()));
    await page.goto(`${booth.origin}/#booth-session=${id}.${code.toUpperCase()}`);
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    assert.deepEqual(posts, []);
    assert.equal(await problem(page).count(), 0);
  } finally {
    await context.close();
  }
});

test('a paired booth computer offers the personal PIN, the church account and the folded local form', async () => {
  const { context, page } = await newPage();
  try {
    await sessionAs(page, { paired: true });
    await page.goto(`${booth.origin}/`);
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    // The local form waits behind its fold.
    assert.equal(await page.getByLabel('Email or local username').isVisible(), false);
    await page.getByText('Offline or Local Sign-In').click();
    await page.getByLabel('Email or local username').waitFor();
    await page.getByLabel('Booth code or local administrator password').waitFor();
    await page
      .getByText(
        'Use a previously issued offline code or sign in as the local administrator on the booth computer.',
      )
      .waitFor();

    await page.getByLabel('Personal PIN').fill('2468');
    await page.getByRole('button', { name: 'Sign In with PIN' }).click();
    const pinForm = page.locator('.personal-pin .form-error');
    const pinSentence = await consoleSentence('personal-pin-login', { pin: '2468' });
    await eventually(
      async () => (await pinForm.textContent()) === pinSentence,
      5000,
      'the personal PIN refusal',
    );

    await page.getByRole('button', { name: 'Sign In with Church Account' }).click();
    const churchSentence = await consoleSentence('booth/sign-in', {});
    await eventually(
      async () => (await page.locator('.workspace-action .form-error').textContent()) === churchSentence,
      5000,
      'the church sign-in refusal',
    );
    assert.equal(new URL(page.url()).origin, booth.origin);
  } finally {
    await context.close();
  }
});

test('a booth that may register offers it first and keeps the local administrator form', async () => {
  const { context, page } = await newPage();
  try {
    await sessionAs(page, { setup: true, canRegister: true });
    await page.goto(`${booth.origin}/`);
    await page.getByRole('heading', { name: 'Set up your booth' }).waitFor();
    await page.getByText('Sign in with your church administrator account to connect this booth.').waitFor();
    await page.getByRole('heading', { name: 'Set up a local administrator' }).waitFor();
    await page.getByRole('button', { name: 'Create administrator' }).waitFor();
    await page.getByRole('button', { name: 'Register this Booth' }).click();
    const sentence = await consoleSentence('booth/registration', {});
    await eventually(
      async () => (await page.locator('.workspace-action .form-error').textContent()) === sentence,
      5000,
      'the registration refusal',
    );
  } finally {
    await context.close();
  }
});

test('the shared operator PIN: set by an administrator, refused when wrong, and entered from sign-in or Change User', async () => {
  const admin = await apiClient(booth.origin, FIRST_ADMIN.username, FIRST_ADMIN.password);
  const { operatorAccess } = await admin('users');
  const { version } = await admin('operator-access', 'PUT', {
    mode: 'pin',
    pin: '4826',
    version: operatorAccess.version ?? null,
  });
  const { context, page } = await newPage();
  try {
    await page.goto(`${booth.origin}/`);
    const entry = page.getByRole('form', { name: 'Run the show' });
    await entry.getByLabel('Operator PIN').fill('1111');
    await entry.getByRole('button', { name: 'Enter Operator mode' }).click();
    await entry.getByText('That operator PIN is incorrect.').waitFor();
    await entry.getByLabel('Operator PIN').fill('4826');
    await entry.getByRole('button', { name: 'Enter Operator mode' }).click();
    await page.getByRole('heading', { name: 'Live control' }).waitFor();
    assert.match(await page.locator('.account').textContent(), /Shared operator.*Operator/);

    // An individual user hands the booth over through Change User.
    await page.locator('.account').getByRole('button', { name: 'Sign out' }).click();
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    await signInThroughPage(page, booth.origin, FIRST_ADMIN.username, FIRST_ADMIN.password);
    await sessionAs(page, { paired: true });
    await page.getByRole('button', { name: 'Change User' }).click();
    const dialog = page.getByRole('dialog', { name: 'Change User' });
    await dialog.getByLabel('Personal PIN').waitFor();
    await dialog.getByRole('button', { name: 'Sign In with Church Account' }).waitFor();
    await dialog.getByRole('button', { name: 'Offline or Local Sign-In' }).click();
    await dialog.getByLabel('Offline booth code or local password').waitFor();
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await page.unroute('**/api/session');

    await page.getByRole('button', { name: 'Change User' }).click();
    await page
      .getByRole('dialog', { name: 'Change User' })
      .getByRole('button', { name: 'Enter Operator Mode' })
      .click();
    const pinDialog = page.getByRole('dialog', { name: 'Enter Operator Mode' });
    await pinDialog.getByLabel('Operator PIN').fill('4826');
    await pinDialog.getByRole('button', { name: 'Enter Operator mode' }).click();
    await page.getByRole('button', { name: 'Change User' }).waitFor();
    await eventually(
      async () => /Shared operator/.test(await page.locator('.account').textContent()),
      5000,
      'the shared operator signed in',
    );
  } finally {
    await context.close();
    await admin('operator-access', 'PUT', { mode: 'users', version });
  }
});
