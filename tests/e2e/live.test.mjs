// The Live screen in a real browser against the real console: firing to DMX, two devices sharing
// Live control, the master fader's coalescing, blackout during a fire, lock and connection loss.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  apiClient,
  artNetListener,
  eventCounter,
  eventually,
  launchBrowser,
  signInThroughPage,
  startConsole,
  mainThreadTime,
} from './harness.mjs';

/** @type {Awaited<ReturnType<typeof startConsole>>} */
let booth;
/** @type {Awaited<ReturnType<typeof launchBrowser>>} */
let chromium;
/** @type {Awaited<ReturnType<typeof artNetListener>>} */
let artNet;
/** @type {Awaited<ReturnType<typeof apiClient>>} */
let admin;
const ROUTE_PORT_ADDRESS = 1;

before(async () => {
  booth = await startConsole();
  artNet = await artNetListener(booth.artNetPort);
  chromium = await launchBrowser();
  admin = await apiClient(booth.origin);
  const { show, revision } = await admin('state');
  show.outputs = [{ universe: 2, host: '127.0.0.1', portAddress: ROUTE_PORT_ADDRESS }];
  await admin('show', 'PUT', { revision, show });
  await admin('output', 'POST', { armed: true });
});

after(async () => {
  await chromium?.close();
  await artNet?.close();
  await booth?.close();
});

async function device(options = {}) {
  const context = await chromium.newContext({ origin: booth.origin, ...options });
  const page = await context.newPage();
  await signInThroughPage(page, booth.origin);
  return { context, page };
}

/** Takes Live control for this page's device when another device holds it. */
async function holdLiveControl(page) {
  const bar = page.getByText('Live is controlled by another device.');
  if (await bar.isVisible()) await page.getByRole('button', { name: 'Take Control' }).click();
  await bar.waitFor({ state: 'hidden' });
}

const banner = (page) => page.getByRole('region', { name: 'Now on stage' });

test('firing a scene shows it on the page and sends its levels as ArtDmx, scaled by the master', async () => {
  const { context, page } = await device();
  try {
    await page.getByRole('button', { name: 'Fire Message' }).click();
    await assert.doesNotReject(banner(page).getByText('Active scene').waitFor());
    assert.equal(await banner(page).getByRole('heading').textContent(), 'Message');
    assert.match(
      await banner(page).locator('.banner-detail').textContent(),
      /^(Transitioning · )?1\.5s fade$/,
    );
    assert.equal(
      await page.getByRole('button', { name: 'Fire Message' }).getAttribute('aria-pressed'),
      'true',
    );
    await page.getByText('Sending Art-Net').waitFor();
    // The LED bar on universe 2 at address 1: intensity, red, green, blue, amber of "message".
    await eventually(
      () => {
        const frame = artNet.frame(ROUTE_PORT_ADDRESS);
        return frame && [...frame.subarray(0, 5)].join() === '82,37,0,0,215';
      },
      5000,
      'the message levels in ArtDmx',
    );
    await banner(page).getByText('1.5s fade', { exact: true }).waitFor();

    const fader = page.getByRole('slider', { name: /Master intensity/ });
    await fader.focus();
    await fader.fill('50');
    await eventually(() => artNet.frame(ROUTE_PORT_ADDRESS)?.[0] === 41, 5000, 'the intensity slot halved');
    assert.equal(artNet.frame(ROUTE_PORT_ADDRESS)?.[4], 215);
    await fader.fill('100');
    await eventually(() => artNet.frame(ROUTE_PORT_ADDRESS)?.[0] === 82, 5000, 'the intensity slot restored');
  } finally {
    await context.close();
  }
});

test('a second device follows the first and can take Live control from it', async () => {
  const a = await device();
  const b = await device({ touch: true });
  try {
    await admin('live-control', 'POST');
    await a.page.getByRole('button', { name: 'Take Control' }).click();
    await a.page.getByRole('button', { name: 'Take Control' }).waitFor({ state: 'hidden' });
    await a.page.getByRole('button', { name: 'Fire Walk In' }).click();
    const started = Date.now();
    await b.page.getByText('Live is controlled by another device.').waitFor();
    await banner(b.page).getByRole('heading', { name: 'Walk In', exact: true }).waitFor();
    console.log(`# device B showed the fire of device A after ${Date.now() - started} ms (aim < 1000 ms)`);
    assert.equal(await b.page.getByRole('button', { name: 'Fire Worship' }).isDisabled(), true);
    assert.equal(await b.page.getByRole('button', { name: 'Blackout' }).isDisabled(), true);

    await b.page.getByRole('button', { name: 'Take Control' }).click();
    await a.page.getByText('Live is controlled by another device.').waitFor();
    await b.page.getByText('Live is controlled by another device.').waitFor({ state: 'hidden' });
    assert.equal(await b.page.getByRole('button', { name: 'Fire Worship' }).isEnabled(), true);
    assert.equal(await a.page.getByRole('button', { name: 'Fire Worship' }).isDisabled(), true);
  } finally {
    await a.context.close();
    await b.context.close();
  }
});

test('a fast master drag keeps one request in flight and ends on the released value', async () => {
  const { context, page } = await device();
  try {
    await holdLiveControl(page);
    const fader = page.getByRole('slider', { name: /Master intensity/ });
    await fader.focus();
    await fader.fill('0');
    await eventually(async () => (await admin('state')).playback.master === 0, 3000, 'master 0');

    const pending = new Set();
    let most = 0;
    const sent = [];
    const isMaster = (request) =>
      request.url().endsWith('/api/control') && request.postData()?.includes('"master"');
    page.on('request', (request) => {
      if (!isMaster(request)) return;
      pending.add(request);
      most = Math.max(most, pending.size);
      sent.push(JSON.parse(request.postData() ?? '{}').value);
    });
    const settle = (request) => pending.delete(request);
    page.on('requestfinished', settle);
    page.on('requestfailed', settle);

    // A drag runs inside the page, paced at one step every 6 ms (300 ms in all on an idle machine;
    // the figure printed below says what this machine managed): press, 50 inputs, release.
    /** @param {number} from @param {number} to */
    const drag = (from, to) =>
      fader.evaluate(
        async (input, [start, end]) => {
          const started = performance.now();
          const slider = /** @type {HTMLInputElement} */ (input);
          slider.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
          for (let step = 1; step <= 50; step += 1) {
            slider.value = String(Math.round(start + ((end - start) * step) / 50));
            slider.dispatchEvent(new Event('input', { bubbles: true }));
            await new Promise((done) => setTimeout(done, 6));
          }
          slider.dispatchEvent(new PointerEvent('pointerup', { bubbles: true }));
          return Math.round(performance.now() - started);
        },
        [from, to],
      );
    const dragMs = await drag(0, 100);
    await eventually(
      async () => (await admin('state')).playback.master === 100 && pending.size === 0,
      3000,
      'master 100',
    );
    assert.equal(most, 1, `master requests sent: ${sent.join(', ')}`);
    assert.equal(sent.at(-1), 100);
    await page.locator('.master-label strong', { hasText: /^100%$/ }).waitFor();
    console.log(
      `# master drag: 50 movements in ${dragMs} ms, ${sent.length} master requests, at most ${most} in flight`,
    );

    // How many requests a drag takes depends on how fast the console answers; with its answer
    // held back, the whole drag waits behind the one request in flight, and only the released
    // value follows it.
    let answer = () => {};
    const held = new Promise((done) => (answer = done));
    await page.route('**/api/control', async (route) => {
      if (isMaster(route.request())) await held;
      await route.continue();
    });
    const first = sent.length;
    const inFlight = page.waitForRequest(isMaster);
    await drag(100, 0);
    await inFlight;
    answer();
    await eventually(
      async () => (await admin('state')).playback.master === 0 && pending.size === 0,
      3000,
      'master 0',
    );
    assert.equal(most, 1);
    assert.equal(
      sent.length - first,
      2,
      `master requests sent for the held drag: ${sent.slice(first).join(', ')}`,
    );
    assert.equal(sent.at(-1), 0);
    await page.locator('.master-label strong', { hasText: /^0%$/ }).waitFor();
  } finally {
    await context.close();
  }
});

test('a blackout pressed while a fire is in flight is carried out after it', async () => {
  const { context, page } = await device();
  try {
    await holdLiveControl(page);
    // Hold the fire's reply so the blackout press lands while it is in flight.
    let release;
    const held = new Promise((done) => (release = done));
    await page.route('**/api/control', async (route) => {
      if (route.request().postData()?.includes('"fire"')) await held;
      await route.continue();
    });
    await page.getByRole('button', { name: 'Fire Prayer' }).click();
    await page.getByRole('button', { name: 'Blackout' }).click();
    await page.getByText('Blackout will follow the scene change.').waitFor();
    release();
    await page.getByRole('button', { name: 'Release blackout' }).waitFor();
    const { playback } = await admin('state');
    assert.equal(playback.activeId, 'prayer');
    assert.equal(playback.blackout, true);
    await page.getByRole('button', { name: 'Release blackout' }).click();
    await page.getByRole('button', { name: 'Blackout', exact: true }).waitFor();
  } finally {
    await context.close();
  }
});

test('cards move with Alt and the arrow keys, and the order is shared through the console', async () => {
  const a = await device();
  const b = await device();
  try {
    const names = (page) => page.locator('.scene-card .scene-name').allTextContents();
    await holdLiveControl(a.page);
    const before = await names(a.page);
    const ids = await a.page
      .locator('.scene-card')
      .evaluateAll((cards) => cards.map((card) => card.getAttribute('data-scene-id')));
    await a.page.getByRole('button', { name: `Fire ${before[0]}` }).focus();
    await a.page.keyboard.press('Alt+ArrowRight');
    await eventually(async () => (await names(a.page))[1] === before[0], 3000, 'the moved card');
    assert.equal(
      await a.page.evaluate(() => document.activeElement?.getAttribute('aria-label')),
      `Fire ${before[0]}`,
    );
    await eventually(
      async () => (await names(b.page)).join() === (await names(a.page)).join(),
      3000,
      'device B to follow',
    );
    const { liveGrid } = await admin('state');
    assert.deepEqual(liveGrid.order.slice(0, 2), [ids[1], ids[0]]);
  } finally {
    await a.context.close();
    await b.context.close();
  }
});

const cardIds = (page) =>
  page.locator('.scene-card').evaluateAll((cards) => cards.map((card) => card.getAttribute('data-scene-id')));
const liveOrderOf = async () => {
  const { show, liveGrid } = await admin('state');
  const stored = liveGrid.order.filter((id) => show.scenes.some((scene) => scene.id === id));
  return [...stored, ...show.scenes.map((scene) => scene.id).filter((id) => !stored.includes(id))];
};
/** @param {any} page @param {string} id */
const centreOf = async (page, id) => {
  const box = await page.locator(`.scene-card[data-scene-id="${id}"]`).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
};
/** The order after moving `source` to `target`'s side: after it when it came later, else before. */
const moved = (order, source, target) => {
  const rest = order.filter((id) => id !== source);
  const at = rest.indexOf(target) + (order.indexOf(target) > order.indexOf(source) ? 1 : 0);
  return [...rest.slice(0, at), source, ...rest.slice(at)];
};

test('a mouse drag past 7 px moves a card without firing it; a smaller move is a click that fires', async () => {
  const { context, page } = await device();
  try {
    await holdLiveControl(page);
    const before = await cardIds(page);
    const [source, , target] = before;
    const sequenceBefore = (await admin('state')).playback.activeId;
    const from = await centreOf(page, source);
    const to = await centreOf(page, target);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 8 });
    await page.mouse.up();
    const expected = moved(before, source, target);
    await eventually(
      async () => (await liveOrderOf()).join() === expected.join(),
      5000,
      'the console’s Live order after the drag',
    );
    await eventually(
      async () => (await cardIds(page)).join() === expected.join(),
      3000,
      'the grid after the drag',
    );
    assert.equal((await admin('state')).playback.activeId, sequenceBefore, 'the drag fired a scene');

    // Under the threshold it is a click: the scene fires and the order stays.
    const card = await centreOf(page, target);
    await page.mouse.move(card.x, card.y);
    await page.mouse.down();
    await page.mouse.move(card.x + 4, card.y + 4, { steps: 2 });
    await page.mouse.up();
    await eventually(
      async () => (await admin('state')).playback.activeId === target,
      5000,
      'the clicked scene to fire',
    );
    assert.deepEqual(await liveOrderOf(), expected);
  } finally {
    await context.close();
  }
});

test('on a touch screen a card moves only after a 420 ms hold; a quick swipe leaves the order alone', async () => {
  const { context, page } = await device({ touch: true });
  try {
    await holdLiveControl(page);
    const cdp = await context.newCDPSession(page);
    const touch = (type, points) =>
      cdp.send('Input.dispatchTouchEvent', {
        type,
        touchPoints: points.map(({ x, y }) => ({ x, y, id: 1 })),
      });
    // The page's clock stands still through each gesture and moves only by the hold given, so a
    // busy machine can neither stretch a swipe into a hold nor cut a hold short.
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1000);
    /** @param {{ x: number, y: number }} from @param {{ x: number, y: number }} to @param {number} holdMs */
    const gesture = async (from, to, holdMs) => {
      await touch('touchStart', [from]);
      await page.clock.runFor(holdMs);
      for (let step = 1; step <= 8; step += 1)
        await touch('touchMove', [
          { x: from.x + ((to.x - from.x) * step) / 8, y: from.y + ((to.y - from.y) * step) / 8 },
        ]);
      await touch('touchEnd', []);
    };
    // The Live order moves the page asks for, noted as it sends them: a gesture's move is sent from
    // the handler of its last touch, so once a touch has been dispatched, its move is in this list.
    await page.evaluate(() => {
      const send = window.fetch;
      const moves = [];
      /** @type {any} */ (window).liveMoves = moves;
      window.fetch = (input, init) => {
        if (String(input).endsWith('/live-grid')) moves.push(JSON.parse(String(init?.body)).move);
        return send(input, init);
      };
    });
    const movesSent = () => page.evaluate(() => /** @type {any} */ (window).liveMoves);
    const before = await cardIds(page);
    const [source, target] = before;
    const active = (await admin('state')).playback.activeId;

    await gesture(await centreOf(page, source), await centreOf(page, target), 60);
    assert.deepEqual(await movesSent(), [], 'a swipe without the hold moved a card');

    await page.evaluate(() => window.scrollTo(0, 0));
    await gesture(await centreOf(page, source), await centreOf(page, target), 420);
    assert.deepEqual(await movesSent(), [{ source, target, position: 'after' }]);
    await page.clock.resume();
    const expected = moved(before, source, target);
    await eventually(
      async () => (await liveOrderOf()).join() === expected.join(),
      5000,
      'the console’s Live order after the held drag',
    );
    assert.equal((await admin('state')).playback.activeId, active, 'a touch gesture fired a scene');
  } finally {
    await context.close();
  }
});

test('figures: time to an interactive Live screen and refresh cost per state update at 4x CPU throttling', async () => {
  const { show, revision } = await admin('state');
  const worship = show.scenes.find((scene) => scene.id === 'worship');
  worship.sequence = {
    mode: 'loop',
    firstHold: 0.1,
    steps: [
      { fade: 0.2, hold: 0.1, values: worship.values },
      { fade: 0.2, hold: 0.1, values: show.scenes.find((scene) => scene.id === 'prayer').values },
    ],
  };
  await admin('show', 'PUT', { revision, show });
  const context = await chromium.newContext({ origin: booth.origin });
  const page = await context.newPage();
  try {
    await signInThroughPage(page, booth.origin);
    await holdLiveControl(page);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    const loads = [];
    for (let round = 0; round < 3; round += 1) {
      const started = Date.now();
      await page.goto(`${booth.origin}/#live`);
      await page.getByRole('button', { name: 'Fire Worship' }).and(page.locator(':enabled')).waitFor();
      loads.push(Date.now() - started);
    }
    await page.getByRole('button', { name: 'Fire Worship' }).click();
    await cdp.send('Performance.enable');
    const metric = async () => {
      const { metrics } = await cdp.send('Performance.getMetrics');
      const value = (name) => metrics.find((entry) => entry.name === name)?.value ?? 0;
      return value('ScriptDuration') + value('LayoutDuration') + value('RecalcStyleDuration');
    };
    // The same window traced: thread time leaves out the time the renderer waited for a core,
    // which on a shared machine can outweigh the work itself.
    const traced = [];
    cdp.on('Tracing.dataCollected', (data) => traced.push(...data.value));
    const traceDone = new Promise((done) => cdp.once('Tracing.tracingComplete', done));
    await cdp.send('Tracing.start', {
      categories: 'devtools.timeline,toplevel,__metadata',
      transferMode: 'ReportEvents',
    });
    const events = await eventCounter(booth.origin, admin);
    const startCost = await metric();
    // Another device moves the master as well, so the figure rests on enough updates even when the
    // sequence's own cue steps are few.
    await admin('live-control', 'POST');
    for (let step = 0; step < 40; step += 1) {
      await admin('control', 'POST', { type: 'master', value: 60 + (step % 2) * 40 });
      await new Promise((done) => setTimeout(done, 100));
    }
    const cost = (await metric()) - startCost;
    const messages = events.count;
    events.stop();
    await cdp.send('Tracing.end');
    await traceDone;
    const threadTime = mainThreadTime(traced);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    const { playback: running } = await admin('state');
    assert.ok(
      messages > 5,
      `the cue sequence sent state updates: ${messages}, cue ${JSON.stringify(running.cue)}`,
    );
    const perUpdate = (cost * 1000) / messages;
    console.log(
      `# navigation to interactive Live at 4x CPU throttling: ${loads.map((ms) => `${ms} ms`).join(', ')} (aim < 1000 ms)`,
    );
    console.log(
      `# Live refresh cost per state update at 4x CPU throttling: ${perUpdate.toFixed(2)} ms over ${messages} updates (aim < 5 ms)`,
    );
    const part = (ms) => (ms / messages).toFixed(2);
    console.log(
      `# Live refresh main-thread CPU per state update at 4x CPU throttling: script ${part(threadTime.script)} + layout ${part(threadTime.layout)} + style ${part(threadTime.style)} = ${part(threadTime.script + threadTime.layout + threadTime.style)} ms`,
    );
  } finally {
    await context.close();
  }
});

test('locking locks every device while output continues; a stopped console shows the loss; a restart asks to sign in', async () => {
  const a = await device();
  const b = await device({ touch: true });
  try {
    await a.page.getByRole('button', { name: 'Lock booth' }).click();
    const dialog = a.page.getByRole('dialog', { name: 'Lock this booth?' });
    await dialog.getByRole('button', { name: 'Lock booth' }).click();
    for (const { page } of [a, b])
      await page.getByRole('heading', { name: 'Booth locked' }).waitFor({ timeout: 3000 });
    const framesAtLock = artNet.count;
    await eventually(() => artNet.count > framesAtLock + 10, 3000, 'ArtDmx after the lock');

    await a.page.getByLabel('Username').fill('admin');
    await a.page.getByLabel('Password').fill((await import('./harness.mjs')).ADMIN_PASSWORD);
    await a.page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await a.page.getByRole('heading', { name: 'Live control' }).waitFor();

    await booth.stop();
    await a.page.getByText('Connection lost').waitFor({ timeout: 5000 });
    assert.equal(await a.page.getByRole('button', { name: 'Fire Worship' }).isDisabled(), true);
    await booth.restart();
    await a.page.getByRole('heading', { name: /^(Sign in|Booth locked)$/ }).waitFor({ timeout: 15000 });
  } finally {
    await a.context.close();
    await b.context.close();
  }
});
