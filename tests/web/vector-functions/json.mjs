// The JSON and text rules the browser gets from the language itself.
export const functions = {
  stringify: (text) => JSON.stringify(JSON.parse(text)),
  stringifyIndented: (text) => JSON.stringify(JSON.parse(text), null, 2),
  parseThenStringify: (text) => {
    try {
      return JSON.stringify(JSON.parse(text));
    } catch {
      return null;
    }
  },
  utf16Length: (text) => text.length,
  jsTrim: (text) => text.trim(),
  roundHalfUp: (x) => Math.round(x),
};
