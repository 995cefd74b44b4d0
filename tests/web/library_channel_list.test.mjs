// The Library's channel list lines: role, default, timing, program control and fine positions, on
// the built-in Elation "Master" personality and a profile made to reach the other cases.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { channelLine, channelSummary } from '../../web/app/library/channel_list.js';
import { manufacturerProfiles } from '../../web/model/catalog_manufacturer.js';
import { fineSlots, programModes } from '../../web/model/channel_values.js';

const lines = (profile) => {
  const fine = fineSlots(profile);
  const modes = programModes(profile);
  return profile.channels.map((channel, i) => channelLine(channel, fine[i], modes[i]));
};

test('a manufacturer personality lists timing, its linked fine byte and its summary', () => {
  const master = manufacturerProfiles('elation/seven-par-7ip').find((profile) => profile.mode === 'Master');
  assert.deepEqual(lines(master).slice(0, 4), [
    'Shutter · Default 32 · Snap',
    'Intensity · Default 0 · Fade · Fine channel 3',
    'Other · Default 0 · Linked timing · Advanced in Program',
    'Other · Default 121 · Snap',
  ]);
  assert.equal(
    channelSummary(master, {}),
    '15 channels · LED wash · Manufacturer DMX chart · 17° fixed beam',
  );
});

test('stored snap, program control, unused channels and several fine bytes read as they are set', () => {
  const profile = {
    id: 'custom',
    name: 'Mover',
    mode: 'Custom',
    manufacturer: 'Acme',
    type: 'mover',
    channels: [
      { name: 'Pan', role: 'pan', default: 128, fine: [1, 2] },
      { name: 'Pan fine', role: 'pan-fine', default: 0 },
      { name: 'Pan finer', role: 'other', default: 0 },
      { name: 'Effect', role: 'other', default: 0, snap: false, programMode: 'hidden' },
      { name: 'Spare', role: 'unused', default: 0 },
      { name: 'Zoom', role: 'zoom', default: 10 },
    ],
  };
  assert.deepEqual(lines(profile), [
    'Pan · Default 128 · Fade · Fine channels 2, 3',
    'Pan fine · Default 0 · Linked timing · Advanced in Program',
    'Other · Default 0 · Linked timing · Advanced in Program',
    'Other · Default 0 · Fade · Hidden in Program',
    'Unused · Default 0',
    'Zoom · Default 10 · Fade',
  ]);
  assert.equal(channelSummary(profile, {}), '6 channels · Moving head · Show profile · variable beam');
  assert.equal(
    channelSummary({ ...profile, channels: [profile.channels[4]] }, {}),
    '1 channel · Moving head · Show profile · Beam angle unspecified',
  );
});
