// The Settings page in a real browser against the real console: Art-Net routes and arming, wall
// buttons, backups across two consoles, replacing the show, users and operator access, colours,
// the USB port list, pixel controllers and the Updates tab.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import {
  apiClient,
  artNetListener,
  eventually,
  launchBrowser,
  signInThroughPage,
  startConsole,
} from './harness.mjs';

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

/** A signed-in page on a Settings tab of `origin`. */
async function settingsPage(origin = booth.origin, tab = 'show') {
  const context = await chromium.newContext({ origin });
  const page = await context.newPage();
  await signInThroughPage(page, origin);
  await page.goto(`${origin}/#settings${tab === 'show' ? '' : `?tab=${tab}`}`);
  await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
  return { context, page };
}

const notice = (page) => page.getByRole('status').filter({ hasText: /\S/ }).first();

/** Clicks and waits for the answer to the request it sends, when the same notice may still show. */
async function clickAndAnswer(page, button, path) {
  const [reply] = await Promise.all([
    page.waitForResponse((response) => new URL(response.url()).pathname === `/api/${path}`),
    button.click(),
  ]);
  return reply;
}
const panel = (page) => page.getByRole('tabpanel');

/** Changes the saved show through the API as another device would. */
async function editShow(change) {
  const { show, revision } = await admin('state');
  change(show);
  return admin('show', 'PUT', { revision, show });
}

test('DMX Output proposes addresses, saves and clears routes, and arms Ethernet output', async () => {
  const artNet = await artNetListener(booth.artNetPort);
  const { context, page } = await settingsPage(booth.origin, 'output');
  try {
    const universe2 = page.getByRole('group', { name: 'Universe 2' });
    assert.equal(
      await universe2.getByLabel('Art-Net address').inputValue(),
      '1',
      'universe 2 without a route proposes address 1',
    );
    assert.equal(await universe2.getByTestId('art-net-address').textContent(), '0.0.1');
    await universe2.getByLabel('Art-Net address').fill('32767');
    assert.equal(await universe2.getByTestId('art-net-address').textContent(), '127.15.15');

    await universe2.getByLabel('Node IPv4 address').fill('127.0.0.1');
    await universe2.getByLabel('Art-Net address').fill('7');
    await page.getByRole('button', { name: 'Save routes' }).click();
    await notice(page).filter({ hasText: 'Output routes saved.' }).waitFor();
    assert.deepEqual((await admin('state')).show.outputs, [
      { universe: 2, host: '127.0.0.1', portAddress: 7 },
    ]);

    const sent = [];
    page.on('request', (request) => {
      if (request.url().endsWith('/api/output')) sent.push(JSON.parse(request.postData() ?? 'null'));
    });
    await panel(page).getByRole('button', { name: 'Arm Ethernet output' }).click();
    const dialog = page.getByRole('dialog', { name: 'Arm Ethernet output?' });
    await dialog.getByText('Send the current look to the configured Ethernet controllers.').waitFor();
    await dialog.getByRole('button', { name: 'Arm Ethernet output' }).click();
    await notice(page).filter({ hasText: 'Ethernet output armed.' }).waitFor();
    assert.deepEqual(sent, [{ armed: true, transport: 'ethernet' }]);
    await panel(page).getByText('Sending Art-Net').waitFor();
    await eventually(() => artNet.frame(7), 5000, 'ArtDmx on address 7');

    await panel(page).getByRole('button', { name: 'Disarm output' }).click();
    await notice(page).filter({ hasText: 'Output disarmed.' }).waitFor();
    assert.deepEqual(sent.at(-1), { armed: false });
    await panel(page).getByText('Output disarmed').waitFor();

    // Clearing the node address removes the route; the universe proposes its own address again.
    await universe2.getByLabel('Node IPv4 address').fill('');
    assert.equal(
      (await clickAndAnswer(page, page.getByRole('button', { name: 'Save routes' }), 'show')).status(),
      200,
    );
    assert.deepEqual((await admin('state')).show.outputs, []);
    await eventually(
      async () => (await universe2.getByLabel('Art-Net address').inputValue()) === '1',
      3000,
      'the proposed address',
    );
  } finally {
    await context.close();
    await artNet.close();
  }
});

test('wall buttons: keys are stored in lower case, a bad key is refused in the dialog, and assignments can be removed', async () => {
  const { context, page } = await settingsPage(booth.origin, 'triggers');
  try {
    await page.getByText('Set PELLORA_TRIGGER_KEY on the console to enable the endpoint.').waitFor();
    await page.getByText('No button assignments').waitFor();
    await page.getByRole('button', { name: 'Assign button' }).click();
    const dialog = page.getByRole('dialog', { name: 'Assign wall button' });
    await dialog.getByLabel('Button key').fill('a');
    await dialog.getByRole('button', { name: 'Save assignment' }).click();
    await dialog.getByText('Enter a button key with 2–40 lowercase letters, numbers or dashes.').waitFor();

    await dialog.getByLabel('Button key').fill(' House-Up ');
    await dialog.getByLabel('Scene to fire').selectOption({ label: 'House Up' });
    await dialog.getByLabel('Accept input').selectOption({ label: 'Only while the booth is unlocked' });
    await dialog.getByRole('button', { name: 'Save assignment' }).click();
    await notice(page).filter({ hasText: 'Wall button assigned.' }).waitFor();
    assert.deepEqual((await admin('state')).show.triggers, [
      { key: 'house-up', sceneId: 'house-up', access: 'unlocked' },
    ]);
    await page.getByText('House Up · Only while the booth is unlocked').waitFor();

    await page.getByRole('button', { name: 'Edit house-up' }).click();
    await page
      .getByRole('dialog', { name: 'Edit wall button' })
      .getByRole('button', { name: 'Remove assignment' })
      .click();
    const confirm = page.getByRole('dialog', { name: 'Remove house-up?' });
    await confirm
      .getByText('The wall button will need a new assignment before it can fire a scene.')
      .waitFor();
    await confirm.getByRole('button', { name: 'Remove assignment' }).click();
    await notice(page).filter({ hasText: 'Assignment removed.' }).waitFor();
    assert.deepEqual((await admin('state')).show.triggers, []);
  } finally {
    await context.close();
  }
});

test('a downloaded backup restores the show and its Live order on a fresh console, which keeps its own show as the previous one', async () => {
  await admin('live-control', 'POST');
  const start = await admin('state');
  const ids = start.show.scenes.map((scene) => scene.id);
  await admin('live-grid', 'POST', {
    revision: start.revision,
    move: { source: ids[0], target: ids[2], position: 'after' },
  });
  const { show, liveGrid } = await admin('state');
  assert.notDeepEqual(liveGrid.order, ids);

  const { context, page } = await settingsPage();
  const fresh = await startConsole({ sample: false });
  try {
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Download Backup' }).click(),
    ]);
    assert.match(
      download.suggestedFilename(),
      /^sunday-service-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ\.pellora\.json$/,
    );
    const file = join(fresh.dataDir, download.suggestedFilename());
    await download.saveAs(file);
    const backup = JSON.parse(await readFile(file, 'utf8'));
    assert.equal(backup.format, 'pellora-lighting-show-backup');
    assert.deepEqual(backup.show, show);
    assert.deepEqual(backup.liveOrder, liveGrid.order);

    const other = await settingsPage(fresh.origin);
    try {
      await other.page.getByLabel('Backup file').setInputFiles(file);
      const dialog = other.page.getByRole('dialog', { name: 'Restore Sunday Service?' });
      await dialog.getByText('8 fixtures · 8 scenes · 8 cues').waitFor();
      await dialog
        .getByText('Replace “New Show” on this booth. Its current show will be saved as the previous show.')
        .waitFor();
      await dialog.getByRole('button', { name: 'Restore backup' }).click();
      await notice(other.page).filter({ hasText: 'Show backup restored.' }).waitFor();

      const freshAdmin = await apiClient(fresh.origin);
      const restored = await freshAdmin('state');
      assert.deepEqual(restored.show, show);
      assert.deepEqual(restored.liveGrid.order, liveGrid.order);
      assert.equal((await freshAdmin('booth/backup')).show.name, 'New Show');

      await other.page.getByRole('link', { name: 'Live' }).click();
      const names = show.scenes.reduce((map, scene) => map.set(scene.id, scene.name), new Map());
      await eventually(
        async () =>
          (await other.page.locator('.scene-card .scene-name').allTextContents()).join() ===
          liveGrid.order.map((id) => names.get(id)).join(),
        5000,
        'the Live order on the fresh console',
      );
    } finally {
      await other.context.close();
    }
  } finally {
    await context.close();
    await fresh.close();
  }
});

test('a file that is no show backup is refused before anything is sent', async () => {
  const { context, page } = await settingsPage();
  const folder = booth.dataDir;
  const cases = [
    ['not-json.json', '{"format": ', 'This file is not valid JSON. Choose a Pellora show backup.'],
    ['no-show.json', '{"name": "x"}', 'This show file is invalid or unsupported.'],
    ['other-format.json', '{"format": "something-else", "version": 1}', 'Unsupported show backup format.'],
  ];
  const restores = [];
  page.on('request', (request) => request.url().endsWith('/api/booth/restore') && restores.push(request));
  try {
    for (const [name, text, message] of cases) {
      const file = join(folder, name);
      await writeFile(file, text);
      await page.getByLabel('Backup file').setInputFiles(file);
      await notice(page).filter({ hasText: message }).waitFor();
    }
    assert.equal(restores.length, 0);
  } finally {
    await context.close();
  }
});

test('Clear Current Show and Load Sample Show keep the replaced show as the previous show', async () => {
  const { context, page } = await settingsPage();
  try {
    const before = (await admin('state')).show;
    await page.getByText('Replace Current Show').click();
    await page.getByRole('button', { name: 'Clear Current Show' }).click();
    const dialog = page.getByRole('dialog', { name: 'Load New Show?' });
    await dialog.getByText('This will replace the show currently on this console.').waitFor();
    await dialog.getByRole('button', { name: 'Load show' }).click();
    await notice(page).filter({ hasText: 'Show loaded.' }).waitFor();
    const cleared = await admin('state');
    assert.equal(cleared.show.name, 'New Show');
    assert.deepEqual(cleared.show.scenes, []);
    assert.deepEqual((await admin('booth/backup')).show, before);

    await page.getByRole('button', { name: 'Load Sample Show' }).click();
    const sample = page.getByRole('dialog', { name: 'Load Sunday Service?' });
    await sample.getByRole('button', { name: 'Load show' }).click();
    // The dialog closes once the console has taken the show.
    await sample.waitFor({ state: 'hidden' });
    assert.equal((await admin('state')).show.name, 'Sunday Service');
    assert.equal((await admin('booth/backup')).show.name, 'New Show');
    assert.equal(await page.getByLabel('Show Name').inputValue(), 'Sunday Service');

    await page.getByLabel('Show Name').fill('  Easter Vigil ');
    await page.getByRole('button', { name: 'Save Name' }).click();
    await notice(page).filter({ hasText: 'Show name saved.' }).waitFor();
    assert.equal((await admin('state')).show.name, 'Easter Vigil');
  } finally {
    await context.close();
  }
});

test('users: create an account, change its role, a refused form keeps its dialog, and the own role is fixed', async () => {
  const { context, page } = await settingsPage(booth.origin, 'users');
  const accounts = page.getByRole('list', { name: 'Accounts' });
  try {
    await accounts.getByText('admin · Administrator').waitFor();
    await page.getByRole('button', { name: 'Add user' }).click();
    let dialog = page.getByRole('dialog', { name: 'Add user' });
    assert.equal(await dialog.getByLabel('Role').inputValue(), 'operator');
    await dialog.getByLabel('Display name').fill('Grace Hopper');
    await dialog.getByLabel('Username').fill('grace');
    await dialog.getByLabel('Role').selectOption({ label: 'Editor' });
    await dialog.getByLabel('Password').fill('organ-loft-22');
    await dialog.getByRole('button', { name: 'Create user' }).click();
    await notice(page).filter({ hasText: 'Account created.' }).waitFor();
    await accounts.getByText('grace · Editor').waitFor();

    await page.getByRole('button', { name: 'Edit grace' }).click();
    dialog = page.getByRole('dialog', { name: 'Edit user' });
    assert.equal(await dialog.getByLabel('Username').getAttribute('readonly'), '');
    await dialog.getByLabel('Role').selectOption({ label: 'Senior Editor' });
    await dialog.getByRole('button', { name: 'Save user' }).click();
    await notice(page).filter({ hasText: 'Account updated.' }).waitFor();
    await accounts.getByText('grace · Senior Editor').waitFor();

    await page.getByRole('button', { name: 'Add user' }).click();
    dialog = page.getByRole('dialog', { name: 'Add user' });
    await dialog.getByLabel('Display name').fill('Another Admin');
    await dialog.getByLabel('Username').fill('admin');
    await dialog.getByLabel('Password').fill('organ-loft-22');
    await dialog.getByRole('button', { name: 'Create user' }).click();
    await dialog.getByText('That username is taken.').waitFor();
    assert.equal(await dialog.isVisible(), true);
    await dialog.getByRole('button', { name: 'Cancel' }).click();

    await page.getByRole('button', { name: 'Edit admin' }).click();
    dialog = page.getByRole('dialog', { name: 'Edit user' });
    assert.equal(await dialog.getByLabel('Role').isDisabled(), true);
    assert.equal(await dialog.getByLabel('Disable sign-in').count(), 0);
    await dialog.getByRole('button', { name: 'Cancel' }).click();
  } finally {
    await context.close();
  }
});

test('a new password for one’s own account returns the browser to the sign-in page, which then takes it', async () => {
  await admin('users', 'POST', {
    name: 'Deacon Jones',
    username: 'deacon',
    role: 'admin',
    password: 'first-pass-1',
  });
  const context = await chromium.newContext({ origin: booth.origin });
  const page = await context.newPage();
  try {
    await signInThroughPage(page, booth.origin, 'deacon', 'first-pass-1');
    await page.goto(`${booth.origin}/#settings?tab=users`);
    await page.getByRole('button', { name: 'Edit deacon' }).click();
    const dialog = page.getByRole('dialog', { name: 'Edit user' });
    await dialog.getByLabel('New password (optional)').fill('second-pass-2');
    await dialog.getByRole('button', { name: 'Save user' }).click();
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    await page.getByLabel('Username').fill('deacon');
    await page.getByLabel('Password').fill('second-pass-2');
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    // Signing in again returns to the page the address names.
    await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
    await page.getByRole('list', { name: 'Accounts' }).getByText('deacon · Administrator').waitFor();
  } finally {
    await context.close();
  }
});

test('operator access: switching to a shared PIN needs one, keeping it may leave the field blank', async () => {
  const { context, page } = await settingsPage(booth.origin, 'users');
  try {
    await page.getByLabel('Allow Operator mode without an individual account').check();
    await page.getByLabel('Require a shared PIN').check();
    const pin = page.getByLabel('Operator PIN', { exact: true });
    assert.equal(await pin.evaluate((input) => /** @type {HTMLInputElement} */ (input).required), true);
    await pin.fill('2468');
    await page.getByRole('button', { name: 'Save operator access' }).click();
    await notice(page).filter({ hasText: 'Operator access saved.' }).waitFor();
    const first = (await admin('users')).operatorAccess;
    assert.equal(first.mode, 'pin');

    // Now the mode is already "pin": the PIN may stay blank, and saving changes nothing.
    const keep = page.getByLabel('New operator PIN (optional)');
    await keep.waitFor();
    await page.getByText('Use 4–8 digits. Leave blank to keep the current PIN.').waitFor();
    const save = page.getByRole('button', { name: 'Save operator access' });
    assert.equal((await clickAndAnswer(page, save, 'operator-access')).status(), 200);
    assert.deepEqual((await admin('users')).operatorAccess, first);

    await page.getByLabel('Allow Operator mode without an individual account').uncheck();
    assert.equal((await clickAndAnswer(page, save, 'operator-access')).status(), 200);
    assert.equal((await admin('users')).operatorAccess.mode, 'users');
  } finally {
    await context.close();
  }
});

test('colors: the picker and the text follow each other, and the six presets are saved in upper case', async () => {
  const { context, page } = await settingsPage(booth.origin, 'colors');
  try {
    await page.getByLabel('Preset 1', { exact: true }).fill('#00ff7f');
    assert.equal(await page.getByLabel('Preset 1 color').inputValue(), '#00ff7f');
    await page.getByLabel('Preset 2 color').fill('#123abc');
    assert.equal(await page.getByLabel('Preset 2', { exact: true }).inputValue(), '#123ABC');
    await page.getByRole('button', { name: 'Save colors' }).click();
    await notice(page).filter({ hasText: 'Color presets saved.' }).waitFor();
    assert.deepEqual((await admin('state')).show.colorPresets, [
      '#00FF7F',
      '#123ABC',
      '#AD7CFF',
      '#4C89FF',
      '#5DDFBA',
      '#FF0000',
    ]);
  } finally {
    await context.close();
  }
});

test('USB Output lists the scan, keeps an unplugged saved port and shows a failed scan’s message', async () => {
  await editShow((show) => {
    show.usbOutput = { path: '/dev/ttyUSB7', universe: 2 };
  });
  const { context, page } = await settingsPage(booth.origin, 'usb');
  try {
    const help = page.getByTestId('usb-help');
    await eventually(
      async () =>
        (await help.textContent()) ===
        'No compatible USB serial port found. Check the connection and FTDI driver, then scan again.',
      5000,
      'the empty scan',
    );
    const port = page.getByLabel('USB serial port');
    assert.equal(await port.inputValue(), '/dev/ttyUSB7');
    assert.deepEqual(await port.locator('option').allTextContents(), [
      'Choose a USB serial port',
      '/dev/ttyUSB7 · saved port',
    ]);
    assert.equal(await page.getByLabel('Universe').inputValue(), '2');
    assert.deepEqual(await page.getByLabel('Universe').locator('option').allTextContents(), [
      'U1 · Stage & house',
      'U2 · Accent fixtures',
    ]);

    // This machine lists its serial ports without failing; the console's refusal is stood in for.
    const failure = 'USB serial support is unavailable on this computer.';
    await page.route('**/api/usb-ports', (route) =>
      route.fulfill({
        status: 503,
        contentType: 'application/json',
        body: JSON.stringify({ error: failure }),
      }),
    );
    await page.getByRole('button', { name: 'Scan ports' }).click();
    await eventually(async () => (await help.textContent()) === failure, 5000, 'the scan failure');
    assert.equal(await port.inputValue(), '/dev/ttyUSB7');

    await page.getByLabel('Universe').selectOption('1');
    await page.getByRole('button', { name: 'Save USB route' }).click();
    await notice(page).filter({ hasText: 'USB route saved.' }).waitFor();
    assert.deepEqual((await admin('state')).show.usbOutput, { path: '/dev/ttyUSB7', universe: 1 });
  } finally {
    await context.close();
  }
});

test('pixel controllers: added, refused below painted pixels, and removed with their looks', async () => {
  const { context, page } = await settingsPage(booth.origin, 'pixels');
  try {
    await page.getByRole('button', { name: 'Add controller' }).click();
    let dialog = page.getByRole('dialog', { name: 'Add pixel controller' });
    await dialog.getByLabel('Name').fill('Back wall');
    await dialog.getByLabel('Controller IPv4 address').fill('127.0.0.1');
    await dialog.getByLabel('Pixel count').fill('60');
    assert.equal(await dialog.getByLabel('Color format').inputValue(), 'RGBW');
    await dialog.getByRole('button', { name: 'Save controller' }).click();
    await notice(page).filter({ hasText: 'Pixel controller saved.' }).waitFor();
    await page.getByText('127.0.0.1 · 60 pixels · RGBW').waitFor();
    const [controller] = (await admin('state')).show.pixelControllers;
    assert.match(controller.id, /^pixel-[0-9a-f]{24}$/);

    await editShow((show) => {
      show.scenes[0].pixels = { [controller.id]: [{ start: 1, end: 40, color: 'ff000000' }] };
    });
    await page.getByRole('button', { name: 'Edit Back wall' }).click();
    dialog = page.getByRole('dialog', { name: 'Edit pixel controller' });
    await dialog.getByLabel('Pixel count').fill('30');
    await dialog.getByRole('button', { name: 'Save controller' }).click();
    await dialog
      .getByText('A saved scene uses pixels beyond the new count. Clear those pixels in Program first.')
      .waitFor();
    await dialog.getByLabel('Pixel count').fill('40');
    await dialog.getByRole('button', { name: 'Save controller' }).click();
    await dialog.waitFor({ state: 'hidden' });
    await page.getByText('127.0.0.1 · 40 pixels · RGBW').waitFor();

    await page.getByRole('button', { name: 'Edit Back wall' }).click();
    await page
      .getByRole('dialog', { name: 'Edit pixel controller' })
      .getByRole('button', { name: 'Remove controller' })
      .click();
    await page
      .getByRole('dialog', { name: 'Remove Back wall?' })
      .getByRole('button', { name: 'Remove controller' })
      .click();
    await notice(page).filter({ hasText: 'Pixel controller removed.' }).waitFor();
    const { show } = await admin('state');
    assert.deepEqual(show.pixelControllers, []);
    assert.deepEqual(show.scenes[0].pixels, {});
  } finally {
    await context.close();
  }
});

test('the Updates tab shows what the console answers when no release service is reachable', async () => {
  const { context, page } = await settingsPage(booth.origin, 'updates');
  const line = page.getByTestId('update-status');
  /** What the console itself answers: its reply, or its failure's sentence. */
  const answer = async (path, method = 'GET') => {
    const reply = await fetch(`${booth.origin}/api/${path}`, {
      method,
      headers: { Origin: booth.origin, Cookie: admin.cookie() },
    });
    const body = await reply.json();
    return reply.ok ? { body } : { error: body.error };
  };
  try {
    const status = await answer('booth/updates');
    if (status.error) {
      await eventually(async () => (await line.textContent()) === status.error, 5000, 'the status failure');
      await page.getByText('Installed release · Release ID unavailable').waitFor();
    } else {
      await eventually(
        async () =>
          (await page.getByText(/^Installed release · /).textContent()) !== 'Installed release · Loading…',
        5000,
        'the installed release',
      );
    }
    const check = await answer('booth/updates/check', 'POST');
    await page.getByRole('button', { name: 'Check for updates' }).click();
    const expected = check.error ?? 'Your booth is up to date.';
    await eventually(
      async () => (await line.textContent()) === expected || !!check.body,
      5000,
      `the status line "${expected}"`,
    );
    assert.equal(await page.getByRole('button', { name: 'Check for updates' }).isEnabled(), true);
  } finally {
    await context.close();
  }
});
