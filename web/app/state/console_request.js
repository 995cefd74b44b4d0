// Every call to the console goes through here, so that one rule decides what a failure says: the
// console's own `error` text when it gave one, otherwise a sentence a volunteer can act on. A proxy
// page, a cut connection or a half-written body never reaches the screen as a parser message.

export const REQUEST_FAILED = 'The console could not complete the request.';
export const CONNECTION_DOWN = 'The connection to the console is down.';

export class ConsoleError extends Error {
  /** @param {string} message @param {number} status */
  constructor(message, status) {
    super(message);
    this.status = status;
  }
}

/**
 * @param {string} path relative to "./api/"
 * @param {{ method?: string, body?: unknown, signal?: AbortSignal }} [options]
 * @returns {Promise<any>}
 */
export async function consoleRequest(path, options = {}) {
  const { method = 'GET', body, signal } = options;
  /** @type {RequestInit} */
  const init = { method, cache: 'no-store', credentials: 'same-origin', signal };
  if (body !== undefined) {
    init.headers = { 'Content-Type': 'application/json' };
    init.body = JSON.stringify(body);
  }
  let response;
  try {
    response = await fetch(`./api/${path}`, init);
  } catch (error) {
    if (error && error.name === 'AbortError') throw error;
    throw new ConsoleError(CONNECTION_DOWN, 0);
  }
  let parsed;
  try {
    const text = await response.text();
    parsed = text === '' ? undefined : JSON.parse(text);
  } catch (error) {
    if (error && error.name === 'AbortError') throw error;
    parsed = undefined;
  }
  const isRecord = parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed);
  if (!response.ok) {
    const message =
      isRecord && typeof parsed.error === 'string' && parsed.error !== '' ? parsed.error : REQUEST_FAILED;
    throw new ConsoleError(message, response.status);
  }
  if (!isRecord) throw new ConsoleError(REQUEST_FAILED, response.status);
  return parsed;
}
