// The Library page: the show's own profiles, or every profile (the show's and the catalog's)
// ranked by the search, drawn 24 cards at a time.
import { h } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { state } from '../state/client_state.js';
import { catalogFiles } from '../state/catalog_files.js';
import { TabStrip } from '../shell/tab_strip.js';
import {
  groupDescription,
  personalityLabel,
  profileGroups,
  showProfileLists,
} from '../../model/catalog_groups.js';
import { prepareSearch, searchGroups } from '../../model/catalog_search.js';
import { arrayField, textField } from '../../model/json.js';
import { openCatalogModel, openShowProfile } from './profile_dialogs.js';

/** @typedef {import('../../model/catalog_search.js').SearchResult} SearchResult */

export const PAGE_SIZE = 24;

const TABS = [
  { key: 'profiles', label: 'Show profiles' },
  { key: 'catalog', label: 'All profiles' },
];

/** @param {number} count @param {string} word */
const counted = (count, word) => `${count} ${word}${count === 1 ? '' : 's'}`;

/** The catalog's models once the tab needs them; a failed load can be tried again. */
function useCatalog(wanted) {
  const [catalog, setCatalog] = useState(
    /** @type {{ status: 'idle' | 'loading' | 'ready' | 'failed', fixtures: any[] }} */ ({
      status: 'idle',
      fixtures: [],
    }),
  );
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    if (!wanted || catalog.status === 'ready') return undefined;
    let current = true;
    setCatalog({ status: 'loading', fixtures: [] });
    catalogFiles.index().then(
      (index) => current && setCatalog({ status: 'ready', fixtures: index.fixtures }),
      () => current && setCatalog({ status: 'failed', fixtures: [] }),
    );
    return () => {
      current = false;
    };
  }, [wanted, attempt]);
  return { ...catalog, retry: () => setAttempt((n) => n + 1) };
}

/** @param {{ group: import('../../model/catalog_groups.js').ProfileGroup }} props */
function ShowCard({ group }) {
  const [chosenId, setChosenId] = useState(textField(group.profiles[0], 'id'));
  const profile = group.profiles.find((entry) => textField(entry, 'id') === chosenId) ?? group.profiles[0];
  const channels = (arrayField(profile, 'channels') ?? []).map((channel) => textField(channel, 'name'));
  const label = (entry) =>
    personalityLabel({ mode: textField(entry, 'mode'), slots: arrayField(entry, 'channels')?.length ?? 0 });
  return h(
    'article',
    { class: 'profile-card', tabIndex: -1 },
    h('h3', null, group.name),
    h('p', { class: 'muted' }, `${group.manufacturer} · ${label(profile)}`),
    group.profiles.length > 1 &&
      h(
        'label',
        { class: 'field' },
        h('span', null, 'Saved personality'),
        h(
          'select',
          {
            value: textField(profile, 'id'),
            onChange: (event) => setChosenId(/** @type {HTMLSelectElement} */ (event.currentTarget).value),
          },
          group.profiles.map((entry) =>
            h('option', { key: textField(entry, 'id'), value: textField(entry, 'id') }, label(entry)),
          ),
        ),
      ),
    h(
      'p',
      { class: 'channel-names' },
      channels.slice(0, 6).join(' · ') + (channels.length > 6 ? ' · …' : ''),
    ),
    h(
      'button',
      { type: 'button', class: 'secondary', onClick: () => openShowProfile(profile) },
      'View profile',
    ),
  );
}

/** @param {{ result: SearchResult }} props */
function CatalogCard({ result }) {
  const { group, personality } = result;
  const open = () =>
    group.entry ? openCatalogModel(group, personality) : openShowProfile(group.profiles[0]);
  return h(
    'article',
    { class: 'profile-card', tabIndex: -1 },
    h('h3', null, group.name),
    h('p', { class: 'muted' }, group.manufacturer),
    h('p', null, groupDescription(group, personality)),
    group.kind === 'model' &&
      h('button', { type: 'button', class: 'secondary', onClick: open }, 'View profile'),
  );
}

/**
 * @param {{ results: SearchResult[], shown: number, onMore: () => void, card: (result: SearchResult) => any }} props
 */
function CardList({ results, shown, onMore, card }) {
  const list = useRef(/** @type {HTMLDivElement | null} */ (null));
  const firstNew = useRef(-1);
  useEffect(() => {
    if (firstNew.current < 0) return;
    /** @type {HTMLElement | undefined} */ (list.current?.children[firstNew.current])?.focus();
    firstNew.current = -1;
  }, [shown]);
  return h(
    'div',
    null,
    h('div', { class: 'profile-cards', ref: list }, results.slice(0, shown).map(card)),
    results.length > shown &&
      h(
        'button',
        {
          type: 'button',
          class: 'secondary',
          onClick: () => {
            firstNew.current = shown;
            onMore();
          },
        },
        'Show more',
      ),
  );
}

/** @param {{ searching: boolean, catalogTab: boolean }} props */
function NoResults({ searching, catalogTab }) {
  return searching || catalogTab
    ? h(
        'div',
        { class: 'empty' },
        h('h2', null, 'No matching profiles'),
        h('p', { class: 'muted' }, 'Try another manufacturer, model or personality.'),
      )
    : h(
        'div',
        { class: 'empty' },
        h('h2', null, 'No saved profiles'),
        h(
          'p',
          { class: 'muted' },
          'Choose a manufacturer profile, import a fixture file, or create a custom profile.',
        ),
      );
}

/** @param {{ query: string, shown: number, onMore: () => void }} props */
function ShowProfilesTab({ query, shown, onMore }) {
  const profiles = state.show?.profiles;
  const lists = useMemo(() => {
    const { own, older } = showProfileLists(state.show ?? {});
    /** @param {object[]} list */
    const groupsOf = (list) =>
      profileGroups(list, []).filter((group) => group.kind !== 'template' && group.profiles.length > 0);
    return { own: groupsOf(own), older: groupsOf(older) };
  }, [profiles, state.show?.fixtures]);
  // The page redraws with every playback update; the search reruns only when its input changes.
  const own = useMemo(() => searchGroups(lists.own, query), [lists, query]);
  const older = useMemo(() => searchGroups(lists.older, query), [lists, query]);
  const searching = query.trim() !== '';
  const showCard = (result) =>
    h(ShowCard, { key: result.group.profiles.map((p) => textField(p, 'id')).join(' '), group: result.group });
  return h(
    'div',
    null,
    own.length === 0 && h(NoResults, { searching, catalogTab: false }),
    own.length > 0 && h(CardList, { results: own, shown, onMore, card: showCard }),
    older.length > 0 &&
      h(
        'details',
        { class: 'profile-section', open: searching },
        h('summary', null, 'Older generic profiles'),
        h('div', { class: 'profile-cards' }, older.map(showCard)),
      ),
  );
}

/** @param {{ query: string, shown: number, onMore: () => void }} props */
function AllProfilesTab({ query, shown, onMore }) {
  const catalog = useCatalog(true);
  const profiles = state.show?.profiles;
  const groups = useMemo(
    () => (catalog.status === 'ready' ? prepareSearch(profileGroups(profiles ?? [], catalog.fixtures)) : []),
    [profiles, catalog.status, catalog.fixtures],
  );
  const results = useMemo(() => searchGroups(groups, query), [groups, query]);
  if (catalog.status === 'failed')
    return h(
      'p',
      { class: 'form-error', role: 'alert' },
      'Catalog unavailable. ',
      h('button', { type: 'button', class: 'secondary', onClick: catalog.retry }, 'Retry'),
    );
  if (catalog.status !== 'ready') return h('p', { class: 'muted' }, 'Loading catalog…');
  const models = results.filter((result) => result.group.kind === 'model');
  const generic = results.filter((result) => result.group.kind !== 'model');
  const searching = query.trim() !== '';
  const card = (result) =>
    h(CatalogCard, { key: `${result.group.manufacturer}\n${result.group.name}`, result });
  return h(
    'div',
    null,
    h('p', { class: 'muted', role: 'status' }, counted(models.length, 'profile')),
    models.length === 0 && h(NoResults, { searching, catalogTab: true }),
    models.length > 0 && h(CardList, { results: models, shown, onMore, card }),
    generic.length > 0 &&
      h(
        'details',
        { class: 'profile-section', open: searching && models.length === 0 },
        h('summary', null, 'Generic profiles'),
        h('div', { class: 'profile-cards' }, generic.map(card)),
      ),
  );
}

export function LibraryScreen() {
  const tab = state.libraryTab === 'catalog' ? 'catalog' : 'profiles';
  const [query, setQuery] = useState('');
  const [shown, setShown] = useState(PAGE_SIZE);
  useEffect(() => setShown(PAGE_SIZE), [tab]);
  const onMore = () => setShown((count) => count + PAGE_SIZE);
  return h(
    'div',
    { class: 'library' },
    h(
      'header',
      { class: 'page-head' },
      h(
        'div',
        null,
        h('h1', null, 'Fixture profiles'),
        h('p', { class: 'muted' }, 'Find fixture personalities and channel assignments.'),
      ),
    ),
    h(TabStrip, {
      page: 'library',
      label: 'Profile lists',
      tabs: TABS,
      selected: tab,
    }),
    h(
      'label',
      { class: 'field library-search' },
      h('span', null, 'Search profiles'),
      h('input', {
        type: 'search',
        value: query,
        placeholder: 'Model, mode or manufacturer',
        onInput: (event) => {
          setQuery(/** @type {HTMLInputElement} */ (event.currentTarget).value);
          setShown(PAGE_SIZE);
        },
      }),
    ),
    h(
      'div',
      { role: 'tabpanel', id: 'library-panel', 'aria-labelledby': `library-tab-${tab}` },
      tab === 'catalog'
        ? h(AllProfilesTab, { query, shown, onMore })
        : h(ShowProfilesTab, { query, shown, onMore }),
    ),
  );
}
