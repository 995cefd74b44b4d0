// A profile's channels as the Library shows them: one summary line (count, type, where the profile
// came from, its beam), then a row a channel with what Program and playback do with it, and the
// DMX value ranges folded away under channels that have them.
import { h } from 'preact';
import { inferBeam, beamText } from '../../model/catalog_beams.js';
import { fineSlots, isSnapChannel, programModes } from '../../model/channel_values.js';
import { arrayField, member, textField } from '../../model/json.js';
import { channelRoles, profileTypes } from '../../model/profiles.js';

const SOURCE_LABELS = {
  ofl: 'Open Fixture Library',
  manufacturer: 'Manufacturer DMX chart',
  gdtf: 'GDTF',
  qlc: 'QLC+',
};

/** @param {number} count */
const channelCount = (count) => `${count} ${count === 1 ? 'channel' : 'channels'}`;

/** @param {unknown} profile @param {Record<string, unknown>} angles */
export function channelSummary(profile, angles) {
  const channels = arrayField(profile, 'channels') ?? [];
  const type = profileTypes.find((entry) => entry.id === textField(profile, 'type'))?.label ?? 'Other';
  const source = SOURCE_LABELS[textField(member(profile, 'source'), 'kind')] ?? 'Show profile';
  return [channelCount(channels.length), type, source, beamText(inferBeam(profile, angles))].join(' · ');
}

/**
 * "Red · Default 0 · Fade", with linked timing, program control and fine positions when they apply.
 * @param {unknown} channel @param {boolean} isFine @param {string} programMode
 */
export function channelLine(channel, isFine, programMode) {
  const role = textField(channel, 'role');
  let line = `${channelRoles.find((entry) => entry.id === role)?.label ?? role} · Default ${member(channel, 'default')}`;
  if (isFine) line += ' · Linked timing';
  else if (role !== 'unused') line += isSnapChannel(channel) ? ' · Snap' : ' · Fade';
  if (programMode === 'advanced') line += ' · Advanced in Program';
  if (programMode === 'hidden') line += ' · Hidden in Program';
  const fine = arrayField(channel, 'fine') ?? [];
  if (fine.length > 0)
    line += `${fine.length === 1 ? ' · Fine channel ' : ' · Fine channels '}${fine.map((slot) => Number(slot) + 1).join(', ')}`;
  return line;
}

/** @param {unknown} owner */
function rangeItems(owner) {
  return (arrayField(owner, 'ranges') ?? []).map((range, i) =>
    h('li', { key: i }, `${member(range, 'min')}–${member(range, 'max')} ${textField(range, 'name')}`),
  );
}

/** @param {{ channel: unknown }} props */
function ValueRanges({ channel }) {
  const ranges = arrayField(channel, 'ranges') ?? [];
  const swap = member(channel, 'switch');
  if (ranges.length === 0 && swap === undefined) return null;
  const master = Number(member(swap, 'master'));
  return h(
    'details',
    { class: 'value-ranges' },
    h('summary', null, 'DMX value ranges'),
    ranges.length > 0 && h('ul', null, rangeItems(channel)),
    (arrayField(swap, 'variants') ?? []).map((variant, i) =>
      h(
        'div',
        { key: i, class: 'switch-variant' },
        h('p', null, textField(member(variant, 'channel'), 'name')),
        h(
          'p',
          { class: 'muted' },
          `When channel ${master + 1} is ${member(variant, 'min')}–${member(variant, 'max')}`,
        ),
        h('ul', null, rangeItems(member(variant, 'channel'))),
      ),
    ),
  );
}

/** @param {{ profile: object, angles: Record<string, unknown> }} props */
export function ChannelList({ profile, angles }) {
  const channels = arrayField(profile, 'channels') ?? [];
  const fine = fineSlots(profile);
  const modes = programModes(profile);
  return h(
    'div',
    { class: 'channel-list' },
    h('p', { class: 'channel-summary' }, channelSummary(profile, angles)),
    h(
      'ol',
      { 'aria-label': 'Channels' },
      channels.map((channel, i) =>
        h(
          'li',
          { key: i },
          h('span', { class: 'channel-position' }, String(i + 1)),
          h(
            'div',
            null,
            h('strong', null, textField(channel, 'name')),
            h('p', { class: 'muted' }, channelLine(channel, fine[i], modes[i])),
            h(ValueRanges, { channel }),
          ),
        ),
      ),
    ),
  );
}
