// Runs the real console and a headless Chromium for the browser suite: a console process on a
// free loopback port with a temporary data folder, browser contexts that can reach nothing but
// that console, and a UDP socket that hears the console's Art-Net.
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, dirname, extname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'node:net';
import { createServer as createHttpServer } from 'node:http';
import { createSocket } from 'node:dgram';
import { chromium } from 'playwright-core';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = process.env.PELLORA_BUILD_DIR ?? 'build';
export const consoleBinary =
  process.env.PELLORA_BOOTH_BINARY ?? join(repoRoot, buildDir, 'src/main/pellora-booth');
export const ADMIN_PASSWORD = 'stage-lights-2026';

export async function freePort(type = 'tcp') {
  if (type === 'udp') {
    const socket = createSocket('udp4');
    await new Promise((done) => socket.bind(0, '127.0.0.1', done));
    const { port } = socket.address();
    await new Promise((done) => socket.close(done));
    return port;
  }
  const server = createServer();
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = /** @type {import('node:net').AddressInfo} */ (server.address());
  await new Promise((done) => server.close(done));
  return port;
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/**
 * A console process. `restart` starts it again on the same port and data folder.
 * @param {{ admin?: boolean, sample?: boolean, artNetPort?: number, dataDir?: string }} [options]
 */
export async function startConsole(options = {}) {
  const { admin = true, sample = true } = options;
  const dataDir = options.dataDir ?? (await mkdtemp(join(tmpdir(), 'pellora-e2e-')));
  const port = await freePort();
  const artNetPort = options.artNetPort ?? (await freePort('udp'));
  const env = {
    ...process.env,
    PELLORA_HOST: '127.0.0.1',
    PELLORA_PORT: String(port),
    PELLORA_DATA_DIR: dataDir,
    PELLORA_ARTNET_PORT: String(artNetPort),
    PELLORA_DDP_PORT: String(await freePort('udp')),
    PELLORA_WORKSPACE_URL: 'http://127.0.0.1:9',
  };
  delete env.PELLORA_ADMIN_PASSWORD;
  if (admin) env.PELLORA_ADMIN_PASSWORD = ADMIN_PASSWORD;
  if (sample) env.PELLORA_SAMPLE_SHOW = '1';
  const origin = `http://127.0.0.1:${port}`;
  /** @type {import('node:child_process').ChildProcess | null} */
  let child = null;
  let output = '';

  async function launch() {
    child = spawn(consoleBinary, ['server'], { cwd: repoRoot, env, stdio: ['ignore', 'pipe', 'pipe'] });
    child.stdout?.on('data', (chunk) => (output += chunk));
    child.stderr?.on('data', (chunk) => (output += chunk));
    for (let attempt = 0; attempt < 200; attempt += 1) {
      if (child.exitCode !== null) throw new Error(`The console stopped at start:\n${output}`);
      try {
        const reply = await fetch(`${origin}/api/session`);
        if (reply.ok) return;
      } catch {
        // not listening yet
      }
      await sleep(50);
    }
    throw new Error(`The console did not start:\n${output}`);
  }

  async function stop() {
    const running = child;
    child = null;
    if (!running || running.exitCode !== null) return;
    const exited = new Promise((done) => running.once('exit', done));
    running.kill('SIGTERM');
    const timer = setTimeout(() => running.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
  }

  await launch();
  return {
    origin,
    port,
    artNetPort,
    dataDir,
    stop,
    restart: launch,
    async close() {
      await stop();
      if (!options.dataDir) await rm(dataDir, { recursive: true, force: true });
    },
    get output() {
      return output;
    },
  };
}

/** A signed-in API client for setting up a case the way another device would. */
export async function apiClient(origin, username = 'admin', password = ADMIN_PASSWORD) {
  let cookie = '';
  async function call(path, method = 'GET', body) {
    const headers = { Origin: origin };
    if (cookie) headers.Cookie = cookie;
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    const reply = await fetch(`${origin}/api/${path}`, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const setCookie = reply.headers.get('set-cookie');
    if (setCookie) cookie = setCookie.split(';')[0];
    const text = await reply.text();
    const parsed = text ? JSON.parse(text) : null;
    if (!reply.ok) throw new Error(`${method} ${path}: ${reply.status} ${text}`);
    return parsed;
  }
  await call('login', 'POST', { username, password });
  call.cookie = () => cookie;
  return call;
}

/**
 * Counts the events the console sends on one signed-in event stream, as every device receives them.
 * @param {string} origin @param {{ cookie: () => string }} client
 */
export async function eventCounter(origin, client) {
  const abort = new AbortController();
  const reply = await fetch(`${origin}/api/events`, {
    headers: { Cookie: client.cookie() },
    signal: abort.signal,
  });
  const counter = { count: 0, stop: () => abort.abort() };
  (async () => {
    const decoder = new TextDecoder();
    let buffered = '';
    try {
      for await (const chunk of reply.body) {
        buffered += decoder.decode(chunk, { stream: true });
        let end;
        while ((end = buffered.indexOf('\n\n')) >= 0) {
          if (buffered.startsWith('data:')) counter.count += 1;
          buffered = buffered.slice(end + 2);
        }
      }
    } catch {
      // stopped
    }
  })();
  return counter;
}

export const browserArgs = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/**
 * One browser for a test file. Playwright gives every launch a fresh temporary profile folder
 * (its own --user-data-dir) and removes it on close.
 */
export async function launchBrowser() {
  const browser = await chromium.launch({
    executablePath: process.env.PELLORA_CHROMIUM ?? '/usr/bin/chromium',
    args: browserArgs,
    headless: true,
  });
  return {
    browser,
    newContext: (options) => isolatedContext(browser, options),
    close: () => browser.close(),
  };
}

/**
 * A device: its own cookies and storage, and no way out to anything but the console's origin.
 * @param {import('playwright-core').Browser} browser
 * @param {{ origin?: string, touch?: boolean } & import('playwright-core').BrowserContextOptions} [options]
 */
async function isolatedContext(browser, options = {}) {
  const { origin, touch, ...rest } = options;
  const phone = touch
    ? { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 }
    : { viewport: { width: 1280, height: 860 } };
  const context = await browser.newContext({ ...phone, ...rest });
  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (origin && url.origin === origin) return route.continue();
    if (!origin && url.protocol === 'file:') return route.continue();
    return route.abort();
  });
  return context;
}

/** Hears ArtDmx packets on a loopback port and keeps the latest frame per universe. */
export async function artNetListener(port) {
  const socket = createSocket('udp4');
  /** @type {Map<number, Uint8Array>} */
  const frames = new Map();
  let count = 0;
  socket.on('message', (packet) => {
    if (
      packet.length < 18 ||
      packet.toString('latin1', 0, 8) !== 'Art-Net\0' ||
      packet.readUInt16LE(8) !== 0x5000
    )
      return;
    const portAddress = packet.readUInt16LE(14);
    const length = packet.readUInt16BE(16);
    frames.set(portAddress, new Uint8Array(packet.subarray(18, 18 + length)));
    count += 1;
  });
  await new Promise((done) => socket.bind(port, '127.0.0.1', done));
  return {
    frame: (portAddress) => frames.get(portAddress),
    get count() {
      return count;
    },
    close: () => new Promise((done) => socket.close(done)),
  };
}

/**
 * Waits until `check` returns a truthy value; `check` throwing counts as not yet.
 * @template T @param {() => T | Promise<T>} check @returns {Promise<T>}
 */
export async function eventually(check, timeoutMs = 5000, what = 'condition') {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    await sleep(25);
  }
  throw new Error(`Timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}

/** Signs a page in through the sign-in screen. */
export async function signInThroughPage(
  page,
  origin,
  username = 'admin',
  password = ADMIN_PASSWORD,
  hash = '',
) {
  await page.goto(`${origin}/${hash}`);
  await page.getByLabel('Username').fill(username);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await page.getByRole('heading', { name: 'Live control' }).waitFor();
}

const PAGE_TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

/**
 * The page files served as they are by a plain static server, with no console behind them: what
 * preview mode runs on.
 */
export async function startStaticPages() {
  const server = createHttpServer(async (request, reply) => {
    const name = new URL(request.url ?? '/', 'http://x').pathname.slice(1) || 'index.html';
    if (!/^[a-z0-9-]+\.[a-z]+$/.test(name)) return reply.writeHead(404).end();
    try {
      const body = await readFile(join(repoRoot, 'public', name));
      reply
        .writeHead(200, { 'Content-Type': PAGE_TYPES[extname(name)] ?? 'application/octet-stream' })
        .end(body);
    } catch {
      reply.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = /** @type {import('node:net').AddressInfo} */ (server.address());
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((done) => server.close(done)),
  };
}

const SCRIPT_EVENTS = [
  'FunctionCall',
  'TimerFire',
  'EventDispatch',
  'FireAnimationFrame',
  'RunMicrotasks',
  'EvaluateScript',
];

/**
 * Thread time of the page's main thread in a Chromium trace, in ms: top-level script (nested script
 * events are counted once, inside their parent), layout and style.
 * @param {any[]} traced
 */
export function mainThreadTime(traced) {
  const main = traced.find((entry) => entry.name === 'thread_name' && entry.args?.name === 'CrRendererMain');
  const onMain = traced
    .filter((entry) => main && entry.pid === main.pid && entry.tid === main.tid && entry.ph === 'X')
    .sort((a, b) => a.ts - b.ts);
  const time = (entry) => (entry.tdur ?? entry.dur) / 1000;
  let script = 0;
  let scriptEnd = -1;
  for (const entry of onMain) {
    if (!SCRIPT_EVENTS.includes(entry.name) || entry.ts < scriptEnd) continue;
    script += time(entry);
    scriptEnd = entry.ts + entry.dur;
  }
  const total = (name) =>
    onMain.filter((entry) => entry.name === name).reduce((sum, entry) => sum + time(entry), 0);
  return { script, layout: total('Layout'), style: total('UpdateLayoutTree') };
}
