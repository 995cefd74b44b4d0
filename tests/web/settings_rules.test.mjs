// The Settings page's own readings that need no browser: Art-Net addresses, wall button keys, backup
// names and counts, pixel controller edits and what the Updates tab offers in each state.
import { test } from 'node:test';
import assert from 'node:assert/strict';

const {
  artNetAddressText,
  routeAddress,
  triggerKeyOf,
  backupFileName,
  backupCounts,
  versionLabel,
  pixelCountText,
  webAddress,
} = await import('../../web/app/settings/settings_text.js');
const { paintsBeyond, removePixelController } = await import('../../web/app/settings/pixel_edits.js');
const { readUpdates } = await import('../../web/app/settings/update_status.js');

test('Art-Net addresses read net.sub-net.universe, and an unrouted universe proposes its number minus 1', () => {
  const cases = [
    [0, '0.0.0'],
    [1, '0.0.1'],
    [15, '0.0.15'],
    [16, '0.1.0'],
    [255, '0.15.15'],
    [256, '1.0.0'],
    [0x1234, '18.3.4'],
    [32767, '127.15.15'],
  ];
  for (const [address, text] of cases) assert.equal(artNetAddressText(address), text, String(address));
  const show = { outputs: [{ universe: 3, host: '10.0.0.9', portAddress: 40 }] };
  assert.deepEqual(
    [1, 2, 3, 17].map((universe) => routeAddress(show, universe)),
    [0, 1, 40, 16],
  );
});

test('a wall button key is trimmed and lower-cased, then must pass the key rule', () => {
  const cases = [
    ['House-Up', 'house-up'],
    ['  walk-in  ', 'walk-in'],
    ['B2', 'b2'],
    ['a', null],
    ['', null],
    ['-lead', null],
    ['two words', null],
    ['x'.repeat(40), 'x'.repeat(40)],
    ['x'.repeat(41), null],
    ['ÄLTAR', null],
  ];
  for (const [typed, key] of cases) assert.equal(triggerKeyOf(typed), key, JSON.stringify(typed));
});

test('a backup is named from the show name and its save time to the second', () => {
  const at = '2026-03-01T14:05:09.123Z';
  const cases = [
    ['Sunday Service', 'sunday-service-2026-03-01T14-05-09Z.pellora.json'],
    ['  Easter -- Vigil!  ', 'easter-vigil-2026-03-01T14-05-09Z.pellora.json'],
    ['Noël ２０２６', 'noël-2026-2026-03-01T14-05-09Z.pellora.json'],
    ['Ωμέγα', 'ωμέγα-2026-03-01T14-05-09Z.pellora.json'],
    ['***', 'pellora-lighting-2026-03-01T14-05-09Z.pellora.json'],
  ];
  for (const [name, file] of cases) assert.equal(backupFileName(name, at), file, name);
});

test('labels: backup counts count every step as a cue, releases and pixel counts read as written', () => {
  const show = { fixtures: [{}, {}], scenes: [{ sequence: { steps: [{}, {}] } }, {}] };
  assert.equal(backupCounts(show), '2 fixtures · 2 scenes · 4 cues');
  assert.equal(
    versionLabel({ version: '2.4.0', date: '2026-11-30T08:00:00Z', revision: 'abcdef0123456789' }),
    '2.4.0 · 2026-11-30 · abcdef01',
  );
  assert.equal(versionLabel(null), null);
  assert.deepEqual([1, 2].map(pixelCountText), ['1 pixel', '2 pixels']);
});

test('only web addresses become links or redirects', () => {
  const cases = [
    ['http://192.168.1.20:4173/', 'http://192.168.1.20:4173/'],
    ['https://workspace.example/booths', 'https://workspace.example/booths'],
    ['javascript:alert(1)', null],
    ['JAVASCRIPT:alert(1)', null],
    ['data:text/html,hi', null],
    ['/relative', null],
    ['', null],
    [42, null],
  ];
  for (const [address, link] of cases) assert.equal(webAddress(address), link, String(address));
});

test('a pixel controller may not shrink below painted pixels, and its removal leaves nothing behind', () => {
  const show = {
    pixelControllers: [
      { id: 'pixel-a', count: 100 },
      { id: 'pixel-b', count: 50 },
    ],
    sanctuaryMap: {
      strips: [
        { id: 's1', patch: { controllerId: 'pixel-a', first: 1, last: 10 } },
        { id: 's2', patch: { controllerId: 'pixel-b', first: 1, last: 5 } },
      ],
    },
    scenes: [
      { id: 'one', pixels: { 'pixel-a': [{ start: 1, end: 20, color: 'ff000000' }] } },
      {
        id: 'two',
        sequence: {
          steps: [{ pixels: { 'pixel-a': [{ start: 60, end: 80, color: '00ff0000' }], 'pixel-b': [] } }],
        },
      },
    ],
  };
  assert.equal(paintsBeyond(show, 'pixel-a', 80), false);
  assert.equal(paintsBeyond(show, 'pixel-a', 79), true, 'a step paints up to pixel 80');
  assert.equal(paintsBeyond(show, 'pixel-b', 1), false);
  removePixelController(show, 'pixel-a');
  assert.deepEqual(
    show.pixelControllers.map((controller) => controller.id),
    ['pixel-b'],
  );
  assert.deepEqual(show.sanctuaryMap.strips, [
    { id: 's1' },
    { id: 's2', patch: { controllerId: 'pixel-b', first: 1, last: 5 } },
  ]);
  assert.deepEqual(show.scenes[0].pixels, {});
  assert.deepEqual(show.scenes[1].sequence.steps[0].pixels, { 'pixel-b': [] });
});

test('the Updates tab offers what the update status allows and says where the booth stands', () => {
  const release = (revision, extra = {}) => ({
    version: `v-${revision}`,
    date: '2026-12-01',
    revision: revision.repeat(40),
    inAppUpdates: true,
    ...extra,
  });
  const old = release('a');
  const next = release('b');
  const saved = { ...next, path: '/updates/b.exe' };
  const cases = [
    {
      name: 'before the first reply',
      status: null,
      install: null,
      download: null,
      line: 'Check when the booth is online. Playback can continue during the download.',
      installedLabel: 'Loading…',
    },
    {
      name: 'no build record',
      status: { installed: null, latest: null, downloaded: null },
      install: null,
      download: null,
      line: 'Check when the booth is online. Playback can continue during the download.',
      installedLabel: 'Release ID unavailable',
    },
    {
      name: 'up to date',
      status: { installed: old, latest: old, downloaded: null, canInstall: true },
      install: null,
      download: null,
      line: 'Your booth is up to date.',
    },
    {
      name: 'newer release under the supervisor',
      status: { installed: old, latest: next, downloaded: null, canInstall: true },
      install: 'Download and install',
      download: 'Download update to booth',
      line: 'An update is available.',
    },
    {
      name: 'newer release without the supervisor',
      status: { installed: old, latest: next, downloaded: null, canInstall: false },
      install: null,
      download: 'Download update to booth',
      line: 'An update is available.',
    },
    {
      name: 'no installed release',
      status: { installed: null, latest: next, downloaded: null, canInstall: false },
      install: null,
      download: 'Download update to booth',
      line: 'The latest booth release is available to download.',
    },
    {
      name: 'downloaded',
      status: { installed: old, latest: next, downloaded: saved, canInstall: true },
      install: 'Install and restart',
      download: null,
      line: 'Update downloaded and verified.',
    },
    {
      name: 'downloaded, in-app updates refused',
      status: {
        installed: old,
        latest: null,
        downloaded: { ...saved, inAppUpdates: false },
        canInstall: true,
      },
      install: null,
      download: null,
      line: 'Update downloaded and verified.',
      manual: true,
    },
    {
      name: 'installed after a restart',
      status: {
        installed: next,
        latest: null,
        downloaded: null,
        update: { revision: next.revision, status: 'installed' },
      },
      install: null,
      download: null,
      line: 'Update installed. Your saved show is loaded.',
    },
    {
      name: 'failed restart',
      status: {
        installed: old,
        latest: null,
        downloaded: saved,
        canInstall: true,
        update: { revision: next.revision, status: 'failed' },
      },
      install: 'Install and restart',
      download: null,
      line: 'The update could not start. The previous release reopened with your saved show.',
    },
    {
      name: 'restarting',
      status: { installed: old, latest: next, downloaded: saved, canInstall: true },
      busy: 'restarting',
      install: 'Restarting…',
      download: null,
      line: 'Waiting for the booth to reopen…',
    },
    {
      name: 'a failure first',
      status: { installed: old, latest: old },
      failure: 'Could not check.',
      install: null,
      download: null,
      line: 'Could not check.',
    },
  ];
  for (const entry of cases) {
    const view = readUpdates(entry.status, entry.busy ?? null, entry.failure ?? null);
    assert.equal(view.install, entry.install, `${entry.name}: install`);
    assert.equal(view.download, entry.download, `${entry.name}: download`);
    assert.equal(view.line, entry.line, `${entry.name}: line`);
    assert.equal(!!view.manual, !!entry.manual, `${entry.name}: manual`);
    if (entry.installedLabel)
      assert.equal(view.installedLabel, entry.installedLabel, `${entry.name}: installed label`);
  }
});
