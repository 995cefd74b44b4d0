// The interface's own rules that need no browser: the page address, what failed replies say, the
// master fader's coalescing, the output chip, the banner, the fixture meters and what the sign-in
// screen offers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseRoute, formatRoute, allowedPage } from '../../web/app/state/route.js';
import { consoleRequest, REQUEST_FAILED, CONNECTION_DOWN } from '../../web/app/state/console_request.js';
import { createMasterSender } from '../../web/app/live/master_sender.js';
import { outputStatus } from '../../web/app/shell/output_status.js';
import { bannerLines } from '../../web/app/live/banner.js';
import { fixtureDisplay } from '../../web/app/shell/fixture_display.js';
import { sceneLevelRows, patchOverview } from '../../web/app/live/output_monitor.js';
import { recentColorsKey } from '../../web/app/state/browser_storage.js';
import { publicationLine, checkPublishedVersion } from '../../web/app/state/publication_check.js';
import * as clientState from '../../web/app/state/client_state.js';
import {
  signInLayout,
  isBoothComputer,
  parseWorkspaceFragment,
  workspaceAddress,
} from '../../web/app/state/sign_in_rules.js';

// The booth's interface, as the console serves it.
clientState.startState('lan');

test('the page address keeps its parameters in their fixed order and sends forbidden pages to Live', () => {
  assert.equal(
    formatRoute('program', { cue: 2, scene: 'scene-1', view: 'tiles', church: '' }),
    '#program?view=tiles&scene=scene-1&cue=2',
  );
  assert.deepEqual(parseRoute('#patch?universe=2&bogus=1'), { page: 'patch', params: { universe: '2' } });
  assert.deepEqual(parseRoute('#nowhere'), { page: null, params: {} });
  const cases = [
    ['operator', 'patch', 'live'],
    ['editor', 'program', 'program'],
    ['editor', 'map', 'live'],
    ['senior_editor', 'library', 'library'],
    ['senior_editor', 'settings', 'live'],
    ['admin', 'settings', 'settings'],
    ['admin', null, 'live'],
    ['stranger', 'program', 'live'],
  ];
  for (const [role, page, expected] of cases)
    assert.equal(allowedPage(role, page), expected, `${role} → ${page}`);
});

test('a failed request says what the console said, or a plain sentence, never a parser message', async (t) => {
  const cases = [
    {
      name: 'console error text',
      reply: () => new Response('{"error":"That password is incorrect."}', { status: 401 }),
      message: 'That password is incorrect.',
      status: 401,
    },
    {
      name: 'proxy page',
      reply: () => new Response('<html>Bad gateway</html>', { status: 502 }),
      message: REQUEST_FAILED,
      status: 502,
    },
    {
      name: 'empty success',
      reply: () => new Response('', { status: 200 }),
      message: REQUEST_FAILED,
      status: 200,
    },
    {
      name: 'truncated success',
      reply: () => new Response('{"user":', { status: 200 }),
      message: REQUEST_FAILED,
      status: 200,
    },
    {
      name: 'error without text',
      reply: () => new Response('{"error":""}', { status: 500 }),
      message: REQUEST_FAILED,
      status: 500,
    },
    {
      name: 'network failure',
      reply: () => Promise.reject(new TypeError('Failed to fetch')),
      message: CONNECTION_DOWN,
      status: 0,
    },
  ];
  const realFetch = globalThis.fetch;
  t.after(() => (globalThis.fetch = realFetch));
  for (const entry of cases) {
    globalThis.fetch = /** @type {any} */ (async () => entry.reply());
    await assert.rejects(
      consoleRequest('login', { method: 'POST', body: {} }),
      (error) => error.message === entry.message && error.status === entry.status,
      entry.name,
    );
  }
  let seen;
  globalThis.fetch = /** @type {any} */ (
    async (url, init) => ((seen = { url, init }), new Response('{"ok":true}'))
  );
  assert.deepEqual(await consoleRequest('lock', { method: 'POST', body: { a: 1 } }), { ok: true });
  assert.equal(seen.url, './api/lock');
  assert.equal(seen.init.cache, 'no-store');
  assert.equal(seen.init.headers['Content-Type'], 'application/json');
});

test('master movements are coalesced: one send in flight, later values replace the waiting one, release sends the last', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const sent = [];
  let inFlight = 0;
  let most = 0;
  /** @type {(() => void)[]} */
  const replies = [];
  let settled = 0;
  const sender = createMasterSender({
    send: (value) => {
      sent.push(value);
      inFlight += 1;
      most = Math.max(most, inFlight);
      return new Promise((done) => replies.push(() => ((inFlight -= 1), done(undefined))));
    },
    onSettled: () => (settled += 1),
    onError: (error) => assert.fail(String(error)),
  });
  const flush = () => new Promise((done) => setImmediate(done));
  for (let value = 0; value <= 40; value += 2) sender.move(value);
  assert.deepEqual(sent, []);
  t.mock.timers.tick(70);
  assert.deepEqual(sent, [40]);
  for (let value = 42; value <= 100; value += 2) sender.move(value);
  t.mock.timers.tick(200);
  assert.deepEqual(sent, [40]);
  sender.release(100);
  replies.shift()?.();
  await flush();
  assert.deepEqual(sent, [40, 100]);
  replies.shift()?.();
  await flush();
  assert.equal(most, 1);
  assert.equal(settled, 1);
  sender.move(5);
  sender.forget();
  t.mock.timers.tick(100);
  assert.deepEqual(sent, [40, 100]);
});

test('the output chip reads the first matching condition', () => {
  const lan = { mode: 'lan', connected: true, show: { outputs: [{}] }, playback: { armed: true } };
  const cases = [
    [{ ...lan, mode: 'preview' }, 'Simulation'],
    [{ ...lan, connected: false }, 'Connection lost'],
    [{ ...lan, output: { transport: 'usb', error: 'gone' } }, 'USB output error'],
    [{ ...lan, output: { transport: 'usb', transmitting: true } }, 'Sending USB DMX'],
    [{ ...lan, output: { transport: 'usb' } }, 'Starting USB output'],
    [{ ...lan, output: { transport: 'ethernet', error: 'EHOSTUNREACH' } }, 'Network output error'],
    [
      { ...lan, output: { transport: 'ethernet', transmitting: true, protocols: ['Art-Net', 'DDP'] } },
      'Sending Art-Net + DDP',
    ],
    [{ ...lan, output: { transport: 'ethernet', transmitting: true, protocols: [] } }, 'Sending Art-Net'],
    [{ ...lan, output: { transport: 'ethernet' } }, 'Starting output'],
    [{ ...lan, playback: { armed: false }, output: { transport: null } }, 'Output disarmed'],
  ];
  for (const [current, text] of cases) assert.equal(outputStatus(current).text, text);
});

test('the banner says what is on stage', () => {
  const scenes = [
    { id: 'message', name: 'Message', fade: 1.5, color: 'amber' },
    { id: 'cut', name: 'Cut Look', fade: 0 },
  ];
  const now = 1000;
  const cases = [
    [null, ['Playback idle', 'Ready for a cue', 'Tap a scene below to start.']],
    [{ activeId: 'message', fadeUntil: 2000 }, ['Active scene', 'Message', 'Transitioning · 1.5s fade']],
    [{ activeId: 'message', fadeUntil: 900 }, ['Active scene', 'Message', '1.5s fade']],
    [{ activeId: 'cut' }, ['Active scene', 'Cut Look', 'Cut']],
    [
      { activeId: 'message', audition: true },
      ['Audition active', 'Program audition', 'End the audition or fire a saved scene.'],
    ],
    [
      { activeId: 'message', blackout: true },
      ['Blackout active', 'Message', 'Release blackout to restore the current look.'],
    ],
    [
      { activeId: 'message', cue: { number: 2, count: 3, mode: 'loop', complete: false } },
      ['Active scene', 'Message', 'Cue 2 of 3 · Looping'],
    ],
    [
      { activeId: 'message', cue: { number: 3, count: 3, mode: 'once', complete: true } },
      ['Active scene', 'Message', 'Cue 3 of 3 · Complete · holding final look'],
    ],
    [
      { heldLook: true, activeId: 'message', activeScene: { name: 'Old Look', fade: 2 } },
      ['Active scene', 'Old Look', '2s fade'],
    ],
  ];
  for (const [playback, expected] of cases) {
    const lines = bannerLines(playback, scenes, now);
    assert.deepEqual([lines.overline, lines.title, lines.detail], expected, JSON.stringify(playback));
  }
  assert.equal(
    bannerLines({ heldLook: true }, scenes, now).extra,
    'Published show ready. Fire a scene to start it.',
  );
});

test('fixture meters follow colour mixing, master, blackout and relays', () => {
  const rgbw = {
    channels: [
      { role: 'intensity' },
      { role: 'red' },
      { role: 'green' },
      { role: 'blue' },
      { role: 'white' },
    ],
  };
  const cases = [
    [rgbw, [255, 255, 0, 0, 0], 100, false, { color: 'rgb(255,0,0)', brightness: 100 }],
    [rgbw, [255, 255, 0, 0, 0], 50, false, { color: 'rgb(255,0,0)', brightness: 50 }],
    [rgbw, [255, 255, 0, 0, 0], 100, true, { color: 'rgb(255,0,0)', brightness: 0 }],
    [{ channels: [{ role: 'amber' }] }, [200], 100, false, { color: 'rgb(200,110,16)', brightness: 78 }],
    [
      { channels: [{ role: 'intensity', inverted: true }] },
      [55],
      100,
      false,
      { color: '#F4D8A7', brightness: 78 },
    ],
    [{ channels: [{ role: 'pan' }] }, [255], 100, false, { color: '#F4D8A7', brightness: 0 }],
  ];
  for (const [profile, levels, master, blackout, expected] of cases)
    assert.deepEqual(fixtureDisplay(profile, levels, master, blackout), expected);

  const relays = {
    id: 'relays',
    channels: [{ role: 'relay' }, { role: 'relay' }, { role: 'relay', blackout: 255 }],
  };
  const show = { profiles: [relays], fixtures: [{ id: 'r', name: 'Relays', profileId: 'relays' }] };
  assert.equal(sceneLevelRows(show, { meterValues: { r: [255, 255, 0] } })[0].text, '2 of 3 on');
  assert.equal(
    sceneLevelRows(show, { meterValues: { r: [255, 255, 0] }, blackout: true })[0].text,
    '3 of 3 on',
  );
  const single = {
    profiles: [{ id: 'one', channels: [{ role: 'relay' }] }],
    fixtures: [{ id: 's', name: 'Fan', profileId: 'one' }],
  };
  assert.equal(sceneLevelRows(single, { meterValues: { s: [255] } })[0].text, 'On');
  assert.equal(sceneLevelRows(single, { meterValues: { s: [254] } })[0].text, 'Off');

  const overviews = [
    [{}, '0 universes · 0 fixtures'],
    [{ universes: [{}], fixtures: [{}] }, '1 universe · 1 fixture'],
    [
      { universes: [{}, {}], fixtures: [{}, {}, {}], pixelControllers: [{ count: 16 }, { count: 1 }] },
      '2 universes · 3 fixtures · 17 direct pixels',
    ],
    [
      { universes: [{}], fixtures: [], pixelControllers: [{ count: 1 }] },
      '1 universe · 0 fixtures · 1 direct pixel',
    ],
  ];
  for (const [show, text] of overviews) assert.equal(patchOverview(show), text);
});

test('the recent-colour key names the user by id or username, never by email', () => {
  assert.equal(
    recentColorsKey('lan', { id: 'u1', username: 'grace', email: 'g@example.org' }),
    'pellora-lighting.recent-colors.v1.lan.u1',
  );
  assert.equal(
    recentColorsKey('lan', { username: 'grace', email: 'g@example.org' }),
    'pellora-lighting.recent-colors.v1.lan.grace',
  );
  assert.equal(
    recentColorsKey('cloud', { email: 'g@example.org' }),
    'pellora-lighting.recent-colors.v1.cloud.preview',
  );
  assert.equal(recentColorsKey('preview', null), 'pellora-lighting.recent-colors.v1.preview.preview');
});

test('the sign-in screen offers what the session allows', () => {
  const pick = (layout) => [
    layout.heading,
    layout.register,
    layout.operatorEntry,
    layout.personalPin,
    layout.churchAccount,
    layout.localFolded,
  ];
  const cases = [
    // session, booth computer, [heading, register, operator entry, personal PIN, church account, local form folded]
    [{ setup: true, canRegister: true }, true, ['Set up your booth', true, false, false, false, false]],
    [
      { setup: true, canRegister: false, operatorMode: 'open' },
      true,
      ['Create the first admin', false, false, false, false, false],
    ],
    [{ operatorMode: 'users' }, true, ['Sign in', false, false, false, false, false]],
    [{ operatorMode: 'open' }, false, ['Sign in', false, true, false, false, false]],
    [{ operatorMode: 'open', locked: true }, false, ['Booth locked', false, false, false, false, false]],
    [{ operatorMode: 'pin', locked: true }, false, ['Booth locked', false, true, false, false, false]],
    [{ paired: true, operatorMode: 'users' }, true, ['Sign in', false, false, true, true, true]],
    [{ paired: true, operatorMode: 'pin' }, false, ['Sign in', false, true, false, true, true]],
  ];
  for (const [session, boothComputer, expected] of cases)
    assert.deepEqual(pick(signInLayout(session, { boothComputer })), expected, JSON.stringify(session));
  assert.deepEqual(
    ['127.0.0.1', 'localhost', 'LOCALHOST', '[::1]', '192.168.1.20', 'booth.local', '127.0.0.2'].map((host) =>
      isBoothComputer(host),
    ),
    [true, true, true, true, false, false, false],
  );
});

test('workspace hand-backs are taken only in their exact shape, and only web addresses move the page', () => {
  const id = '0f8a2c3e-1b2d-4c5e-8f90-a1b2c3d4e5f6';
  const code = 'ab'.repeat(32);
  const fragments = [
    [`#registered-booth=${id}`, { kind: 'registered-booth', id }],
    [`#open-booth=${id}`, { kind: 'open-booth', id }],
    [`#booth-session=${id}.${code}`, { kind: 'booth-session', id, code }],
    [`#booth-session=${id}.${code.toUpperCase()}`, null],
    [`#booth-session=${id}.${code}0`, null],
    [`#booth-session=${id}`, null],
    [`#open-booth=${id}&x=1`, null],
    ['#registered-booth=', null],
    ['#live', null],
  ];
  for (const [hash, expected] of fragments) assert.deepEqual(parseWorkspaceFragment(hash), expected, hash);
  const addresses = [
    ['https://workspace.example/approve/1', 'https://workspace.example/approve/1'],
    ['http://127.0.0.1:8443/approve', 'http://127.0.0.1:8443/approve'],
    ['http://workspace.example/approve', null],
    ['javascript:alert(1)', null],
    ['data:text/html,hi', null],
    ['https://user:pass@workspace.example/', null],
    ['/relative', null],
    [42, null],
  ];
  for (const [url, expected] of addresses) assert.equal(workspaceAddress(url), expected, String(url));
});

test('the pre-service check reads the last published-version check against the loaded version', () => {
  const installed = { id: 'show-a', revision: 5, localRevision: 9 };
  const at = new Date(2026, 11, 20, 9, 5).getTime();
  const cases = [
    [null, null, 'No published version loaded.'],
    [installed, null, 'Published version not checked.'],
    [
      installed,
      { status: 'done', id: 'show-b', revision: 5, checkedAt: at },
      'Published version not checked.',
    ],
    [installed, { status: 'checking', id: 'show-a' }, 'Checking published version…'],
    [
      installed,
      { status: 'failed', id: 'show-a', checkedAt: at },
      'Published version could not be checked. · checked 9:05',
    ],
    [
      installed,
      { status: 'done', id: 'show-a', revision: 5, checkedAt: at },
      'Matches the published version · checked 9:05',
    ],
    [
      installed,
      { status: 'done', id: 'show-a', revision: 7, checkedAt: at },
      'Newer version available: v7 · checked 9:05',
    ],
    [
      installed,
      { status: 'done', id: 'show-a', revision: 4, checkedAt: at },
      'Published version: v4 · checked 9:05',
    ],
    [
      installed,
      { status: 'done', id: 'show-a', revision: null, checkedAt: at },
      'Show unavailable in the paired workspace · checked 9:05',
    ],
  ];
  for (const [loaded, publicationCheck, line] of cases)
    assert.equal(publicationLine({ installed: loaded, publicationCheck }), line);
});

test('a newer published-version check wins over an older one still in flight', async (t) => {
  const realFetch = globalThis.fetch;
  t.after(() => {
    globalThis.fetch = realFetch;
    clientState.resetState();
  });
  clientState.update({ installed: { id: 'show-a', revision: 5 } });
  /** @type {((body: string) => void)[]} */
  const answers = [];
  globalThis.fetch = /** @type {any} */ (
    async () => new Response(await new Promise((done) => answers.push(done)))
  );
  const first = checkPublishedVersion();
  const second = checkPublishedVersion();
  await new Promise((done) => setTimeout(done, 0));
  assert.equal(publicationLine(clientState.state), 'Checking published version…');
  answers[1](JSON.stringify({ id: 'show-a', revision: 6, checkedAt: 0 }));
  await second;
  answers[0](JSON.stringify({ id: 'show-a', revision: 5, checkedAt: 0 }));
  await first;
  assert.match(publicationLine(clientState.state), /^Newer version available: v6 · checked /);
});
