// The differential check: generated show rule calls go to the console's rules (the show_differential
// program, over a pipe) and to the browser's, and both answers must be the same text. The first
// disagreement comes back as a case ready to paste into a table.
//
//   node tests/tools/differential.mjs [--count N] [--seed S] [--binary build/tests/tools/show_differential]
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { functions } from '../web/vector-functions/show_core.mjs';
import { callGenerator, callLine } from './show_mutations.mjs';

// Rules fail by throwing; a stack trace per failure would cost more than the rule. Only the sentence
// is compared here.
Error.stackTraceLimit = Number(process.env.PELLORA_STACK_LIMIT ?? 0);

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const defaultBinary = path.join(
  root,
  process.env.PELLORA_BUILD_DIR ?? 'build',
  'tests',
  'tools',
  'show_differential',
);

/** The browser's answer to one call line, in the console program's form. */
export function browserAnswer(line) {
  const call = JSON.parse(line);
  const run = functions[call.function];
  if (!run) return JSON.stringify({ crash: 'unknown function' });
  try {
    return JSON.stringify({ expected: run(call.input) });
  } catch (failure) {
    // A rule fails with a plain Error carrying the user's sentence; anything else is a defect.
    if (failure instanceof Error && failure.constructor === Error)
      return JSON.stringify({ error: failure.message });
    return JSON.stringify({ crash: String(failure) });
  }
}

/**
 * A disagreement as a case for the table of its function, answered as the console answers it. The
 * input is cut from the call's own text, so numbers such as 1e400 stay as they were sent.
 */
export function asTableCase(line, consoleAnswer, browser, index) {
  const name = JSON.parse(line).function;
  const prefix = `{"function":${JSON.stringify(name)},"input":`;
  const input = line.slice(prefix.length, -1);
  const answer = consoleAnswer.slice(1, -1);
  return [
    `function ${name}: the console and the browser disagree.`,
    `console: ${consoleAnswer}`,
    `browser: ${browser}`,
    "case, with the console's answer (set it to what the design asks before pasting):",
    `{"name": ${JSON.stringify(`differential ${name} #${index}`)}, "input": ${input}, ${answer}}`,
  ].join('\n');
}

/**
 * Runs `count` generated calls through both sides.
 * @returns {Promise<{ calls: number, byFunction: Record<string, number>, disagreement?: string, crashes: number }>}
 */
export async function runDifferential({
  count,
  seed = 1,
  binary = defaultBinary,
  batch = 500,
  log = () => {},
}) {
  const child = spawn(binary, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('exit', (code) => resolve(code));
  });
  const answers = readline
    .createInterface({ input: child.stdout, crlfDelay: Infinity })
    [Symbol.asyncIterator]();
  const next = callGenerator(seed);
  const byFunction = {};
  let done = 0;
  let disagreement;
  // Two batches in flight: the console program works on one while this side makes and checks another.
  const inFlight = [];
  const compareOldest = async () => {
    const lines = inFlight.shift();
    for (const [i, line] of lines.entries()) {
      const { value: consoleAnswer, done: ended } = await answers.next();
      if (ended) throw new Error('the console program stopped answering');
      if (disagreement) continue;
      const browser = browserAnswer(line);
      if (browser !== consoleAnswer || consoleAnswer.startsWith('{"crash"')) {
        disagreement = asTableCase(line, consoleAnswer, browser, done + i);
      }
    }
    done += lines.length;
    if (done % 100000 < batch) log(`${done} calls`);
  };
  try {
    let sent = 0;
    while (sent < count && !disagreement) {
      const lines = [];
      for (let i = 0; i < Math.min(batch, count - sent); i += 1) {
        const call = next();
        byFunction[call.name] = (byFunction[call.name] ?? 0) + 1;
        lines.push(callLine(call.name, call.input));
      }
      child.stdin.write(`${lines.join('\n')}\n`);
      sent += lines.length;
      inFlight.push(lines);
      if (inFlight.length > 1) await compareOldest();
    }
    while (inFlight.length > 0) await compareOldest();
  } finally {
    child.stdin.end();
    await exited;
  }
  return { calls: done, byFunction, disagreement };
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const option = (name, fallback) => {
    const at = process.argv.indexOf(name);
    return at >= 0 ? process.argv[at + 1] : fallback;
  };
  const count = Number(option('--count', 100000));
  const seed = Number(option('--seed', Date.now() % 2 ** 31));
  const started = performance.now();
  const result = await runDifferential({
    count,
    seed,
    binary: option('--binary', defaultBinary),
    log: (text) => console.log(text),
  });
  const seconds = (performance.now() - started) / 1000;
  console.log(
    `seed ${seed}: ${result.calls} calls in ${seconds.toFixed(1)} s (${Math.round(result.calls / seconds)} a second)`,
  );
  console.log(
    Object.entries(result.byFunction)
      .map(([name, n]) => `  ${name} ${n}`)
      .join('\n'),
  );
  if (result.disagreement) {
    console.log(result.disagreement);
    process.exitCode = 1;
  } else {
    console.log('no disagreement');
  }
}
