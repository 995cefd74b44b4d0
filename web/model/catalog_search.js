// The profile search of the Library and the fixture chooser: text normalised so that accents, case,
// punctuation and the ways of writing a channel count ("7-channel", "7 ch") do not matter, then each
// group of profiles ranked by how it matches.
import { profileTypes } from './profiles.js';

/** Unicode decomposition, accents dropped, lower case. @param {string} text */
export function foldText(text) {
  return text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
}

/**
 * Folded, every channel count written as one word ("7ch"), every run of anything but letters and
 * digits one space, trimmed.
 * @param {string} text
 */
export function normaliseSearchText(text) {
  return foldText(text)
    .replace(/(\d+)[ -]?(?:channels|channel|ch)(?![\p{L}\p{N}])/gu, '$1ch')
    .replace(/[^\p{L}\p{N}]+/gu, ' ')
    .trim();
}

const PLURALS = { dimmers: 'dimmer', relays: 'relay' };
const PACK_WORDS = { dimmer: 'dimmer', relay: 'relay' };

/** @typedef {import('./catalog_groups.js').ProfileGroup} ProfileGroup */
/** @typedef {import('./catalog_groups.js').Personality} Personality */
/**
 * @typedef {{ group: ProfileGroup, rank: number | null, exact: boolean, personality: Personality | null }} SearchResult
 */

/**
 * The normalised query and what it is made of.
 * @param {string} query
 */
export function parseQuery(query) {
  const words = normaliseSearchText(query)
    .split(' ')
    .filter(Boolean)
    .map((word) => PLURALS[word] ?? word);
  const countAt = words.findIndex((word) => /^\d+ch$/.test(word));
  const count = countAt < 0 ? null : Number(words[countAt].slice(0, -2));
  return {
    text: words.join(' '),
    words,
    compact: words.join(''),
    count,
    usableCount: count === null || (count >= 1 && count <= 512),
    rest: words.filter((_, i) => i !== countAt).join(' '),
  };
}

/** @param {string} text */
const compacted = (text) => text.replaceAll(' ', '');

/** A text as it is matched: its words, and the same without spaces. @param {string} text */
const searchable = (text) => ({ text, compact: compacted(text) });

/** @type {WeakMap<ProfileGroup, ReturnType<typeof groupTexts>>} */
const textsOf = new WeakMap();

/** The normalised texts a group is searched by; worked out once a group. @param {ProfileGroup} group */
function groupTexts(group) {
  const name = normaliseSearchText(group.name);
  const base = normaliseSearchText([group.manufacturer, group.name, ...group.aliases].join(' '));
  const typeLabel = profileTypes.find((type) => type.id === group.type)?.label ?? '';
  // The model's part is normalised once; each personality adds its own words to it.
  const personality = (/** @type {Personality} */ p) =>
    searchable(`${base} ${normaliseSearchText(`${p.mode} ${p.short ?? ''}`)} ${p.slots}ch`);
  return {
    name,
    nameWords: name.split(' '),
    base: searchable(base),
    withType: searchable(`${base} ${normaliseSearchText(typeLabel)}`),
    personalities: group.personalities.map(personality),
  };
}

/** @param {ProfileGroup} group */
function textsFor(group) {
  let texts = textsOf.get(group);
  if (!texts) {
    texts = groupTexts(group);
    textsOf.set(group, texts);
  }
  return texts;
}

/**
 * Works out the groups' search texts ahead, so that the first keystroke after a load costs no more
 * than the others.
 * @param {ProfileGroup[]} groups
 */
export function prepareSearch(groups) {
  for (const group of groups) textsFor(group);
  return groups;
}

/**
 * Every query word inside the text, or the whole query inside it with the spaces taken out.
 * @param {{ text: string, compact: string }} searched
 * @param {ReturnType<typeof parseQuery>} query
 */
function matches(searched, query) {
  return (
    query.words.every((word) => searched.text.includes(word)) || searched.compact.includes(query.compact)
  );
}

/**
 * @param {ProfileGroup} group
 * @param {ReturnType<typeof parseQuery>} query
 * @returns {{ rank: number, exact: boolean, personality: Personality | null } | null}
 */
function rankGroup(group, query) {
  const texts = textsFor(group);
  const pack = group.kind === 'dimmer' || group.kind === 'relay' ? PACK_WORDS[group.kind] : null;
  if (texts.name === query.text) return { rank: 0, exact: true, personality: null };
  if (
    pack &&
    query.usableCount &&
    [pack, `generic ${pack}`, `${pack} pack`, `generic ${pack} pack`].includes(query.rest)
  ) {
    return { rank: 0, exact: true, personality: null };
  }
  if (texts.nameWords.includes(query.text) || compacted(texts.name) === query.compact)
    return { rank: 1, exact: false, personality: null };
  if (matches(texts.base, query)) return { rank: 2, exact: false, personality: null };
  if (pack) {
    if (
      query.usableCount &&
      matches(searchable(`generic ${pack} pack${query.count === null ? '' : ` ${query.count}ch`}`), query)
    ) {
      return { rank: 3, exact: false, personality: null };
    }
  } else {
    const at = texts.personalities.findIndex((text) => matches(text, query));
    if (at >= 0) return { rank: 3, exact: false, personality: group.personalities[at] };
  }
  if (matches(texts.withType, query)) return { rank: 4, exact: false, personality: null };
  return null;
}

/**
 * The groups that match the query, best first. An empty query lists every group as given.
 * @param {ProfileGroup[]} groups in listing order (show groups, catalog groups, packs and templates,
 *   Generic ones last: `profileGroups` gives them so)
 * @param {string} query
 * @returns {SearchResult[]}
 */
export function searchGroups(groups, query) {
  const parsed = parseQuery(query);
  if (parsed.words.length === 0)
    return groups.map((group) => ({ group, rank: null, exact: false, personality: null }));
  const found = [];
  groups.forEach((group, order) => {
    const ranked = rankGroup(group, parsed);
    if (ranked) found.push({ group, ...ranked, order });
  });
  const anyExact = found.some((result) => result.exact);
  return found
    .filter((result) => !anyExact || result.rank <= 2)
    .sort((a, b) => a.rank - b.rank || Number(a.group.generic) - Number(b.group.generic) || a.order - b.order)
    .map(({ group, rank, exact, personality }) => ({ group, rank, exact, personality }));
}
