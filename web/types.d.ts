// The records the interface passes around: the show document as the console stores it, the
// playback snapshot and output status it broadcasts, and the client state the screens draw from.
// Types only; the rules that check these records are in web/model.

// ---- The show document -------------------------------------------------------------------------

export interface Show {
  version: number;
  name: string;
  universes: Universe[];
  profiles: Profile[];
  fixtures: Fixture[];
  fixtureLayout?: LayoutEntry[];
  scenes: Scene[];
  outputs: ArtNetRoute[];
  usbOutput?: UsbOutput | null;
  pixelControllers?: PixelController[];
  sanctuaryMap?: SanctuaryMap;
  triggers: WallTrigger[];
  colorPresets?: string[];
  pixelEffectPresets?: PixelEffect[];
}

export interface Universe {
  id: number;
  name: string;
}

export interface ArtNetRoute {
  universe: number;
  host: string;
  portAddress: number;
}

export interface UsbOutput {
  universe: number;
  path: string;
}

export interface WallTrigger {
  key: string;
  sceneId: string;
  /** "always" (the default), "signed_in" or "unlocked" */
  access?: string;
}

// ---- Profiles and fixtures ---------------------------------------------------------------------

export interface Profile {
  id: string;
  name: string;
  mode: string;
  manufacturer: string;
  /** "wash", "dimmer", "relay", "mover", "bar" or "other" */
  type: string;
  channels: ProfileChannel[];
  beam?: Beam;
  source?: ProfileSource;
}

export interface ProfileChannel {
  name: string;
  role: string;
  default: number;
  blackout?: number;
  snap?: boolean;
  inverted?: boolean;
  /** the indices of the channels that carry this channel's lower bytes, most significant first */
  fine?: number[];
  ranges?: ChannelOption[];
  switch?: ChannelSwitch;
  /** "shown", "advanced" or "hidden" */
  programMode?: string;
}

export interface ChannelOption {
  name: string;
  min: number;
  max: number;
  /** "state" or "variable" */
  kind?: string;
}

/** The channel takes the definition of the variant whose range holds the master channel's value. */
export interface ChannelSwitch {
  master: number;
  variants: { min: number; max: number; channel: ProfileChannel }[];
}

export interface Beam {
  /** "unknown", "fixed" (with `angle`) or "variable" (with `min` and `max`, or alone) */
  type: string;
  angle?: number;
  min?: number;
  max?: number;
}

export interface ProfileSource {
  /** "ofl", "gdtf", "qlc" or "manufacturer" */
  kind: string;
  key?: string;
  revision?: string;
}

export interface Fixture {
  id: string;
  name: string;
  profileId: string;
  universe: number;
  address: number;
  /** a profile type, in place of the profile's own */
  icon?: string;
  bodyFt?: { length?: number; depth?: number; height?: number };
}

export interface FixtureGroup {
  id: string;
  name: string;
  members: string[];
}

/** A loose fixture tile (its id) or a group of tiles. */
export type LayoutEntry = string | FixtureGroup;

// ---- Scenes, cues and timelines ----------------------------------------------------------------

/** What a scene and every step of its sequence share. */
export interface Cue {
  fade: number;
  /** fixture id → its level array */
  values: Record<string, number[]>;
  /** fixture id → channel index → "snap" or "fade" */
  channelTransitions?: Record<string, Record<string, string>>;
  released?: string[];
  /** pixel controller id → its coloured ranges */
  pixels?: Record<string, PixelRange[]>;
  pixelEffects?: PixelEffect[];
}

export interface SequenceStep extends Cue {
  hold: number;
}

export interface Sequence {
  /** "loop" or "once" */
  mode: string;
  firstHold: number;
  steps: SequenceStep[];
}

export interface Scene extends Cue {
  id: string;
  name: string;
  color: string;
  sequence?: Sequence;
  timeline?: Timeline;
}

export interface Timeline {
  duration: number;
  tracks: TimelineTrack[];
  pixelEffects?: PixelEffect[];
  music?: MediaTrack;
  youtube?: { id: string };
}

export interface TimelineTrack {
  fixture: string;
  slot: number;
  startReleased?: true;
  keys: { time: number; value: number; released?: true }[];
}

export interface MediaTrack {
  id: string;
  name: string;
  type: string;
  duration: number;
  peaks?: number[];
}

// ---- Pixels ------------------------------------------------------------------------------------

export interface PixelController {
  id: string;
  name: string;
  host: string;
  /** "RGB" or "RGBW" */
  format: string;
  count: number;
}

/** Pixels `start` to `end` of one controller in one colour: eight hex digits, red green blue white. */
export interface PixelRange {
  start: number;
  end: number;
  color: string;
}

export interface PixelEffect {
  type: string;
  name: string;
  direction: string;
  brightness: number;
  colors: string[];
  section?: number[];
  midpoint?: number;
  block?: number;
  period?: number;
  hold?: number;
  softness?: number;
  width?: number;
  spacing?: number;
  trail?: number;
  repeat?: boolean;
  /** in cue and timeline lists */
  id?: string;
  strips?: string[];
  /** in timeline lists: milliseconds */
  start?: number;
  end?: number;
}

// ---- The sanctuary map -------------------------------------------------------------------------

export interface SanctuaryMap {
  room?: Room;
  components: MapComponent[];
  /** fixture id → where it hangs */
  fixtures: Record<string, FixturePlacement>;
  strips?: PixelStrip[];
  defaultBoothId?: string;
}

export interface Room {
  width: number;
  depth: number;
  ceilingFt?: number;
}

export interface MapComponent {
  id: string;
  type: string;
  name: string;
  x: number;
  y: number;
  width: number;
  height: number;
  /** "square" or "rounded" */
  corners?: string;
  locked?: boolean;
  blocksLight?: boolean;
  baseFt?: number;
  tallFt?: number;
}

export interface FixturePlacement {
  x: number;
  y: number;
  hidden?: boolean;
  locked?: boolean;
  elevationFt?: number;
  heightFt?: number;
  targetFt?: number;
  /** only "manual" */
  targetMode?: string;
  aimX?: number;
  aimY?: number;
  /** `mount` is "side", "hung" or "above" */
  direction?: { mount: string; pan: number; tilt: number; tiltRange?: number };
  sideBearing?: number;
  panTravel?: number;
  tiltTravel?: number;
  lensAngle?: number;
  previewIntensity?: number;
}

export interface MapPoint {
  x: number;
  y: number;
  z: number;
}

export interface PixelStrip {
  id: string;
  name: string;
  start: MapPoint;
  end: MapPoint;
  locked?: boolean;
  patch?: { controllerId: string; first: number; last: number };
}

// ---- What the console broadcasts ---------------------------------------------------------------

export interface PlaybackSnapshot {
  activeId: string | null;
  audition: boolean;
  auditionId: string | null;
  master: number;
  blackout: boolean;
  armed: boolean;
  /** when the last cue's fade ends, wall-clock milliseconds */
  fadeUntil: number | null;
  /** the first five fixtures' levels in the look being played */
  meterValues: Record<string, number[]>;
  /** the run of a cue sequence: `number` counts from 1, `mode` is "loop" or "once" */
  cue: { number: number; count: number; mode: string; complete: boolean } | null;
  lastCueAt: number | null;
  sequence: number;
  /** while the console keeps playing the look of the show a publication replaced */
  heldLook?: boolean;
  activeScene?: { name: string; color: string; fade: number };
}

export interface OutputStatus {
  transmitting: boolean;
  error: string | null;
  /** "ethernet", "usb" or null */
  transport: string | null;
  protocols: string[];
}

export interface LiveGrid {
  version: number;
  order: string[];
}

/** The signed-in user as the console returns it. */
export interface User {
  id?: string;
  username?: string;
  name?: string;
  role?: string;
  disabled?: boolean;
  deviceId?: string;
}

/** The reply of GET "session": the booth's sign-in state and who this page is signed in as. */
export interface Session {
  mode?: string;
  locked?: boolean;
  canSignOut?: boolean;
  paired?: boolean;
  operatorMode?: string;
  setup?: boolean;
  canRegister?: boolean;
  user?: User | null;
}

/** Where the current show came from when it was loaded from the church workspace. */
export interface InstalledShow {
  church: string;
  churchId: string;
  /** the published show's id */
  id: string;
  name: string;
  /** the published revision */
  revision: number;
  /** the show record's revision right after loading: the show is edited locally once it differs */
  localRevision: number;
}

export type PublicationCheck =
  | { status: 'checking'; id: string }
  | { status: 'done'; id: string; revision: number | null; checkedAt: number }
  | { status: 'failed'; id: string; checkedAt: number };

// ---- State messages and the stage preview ------------------------------------------------------

/** A full state or a state update from the console, or what the preview's engine gives instead. */
export interface StateMessage {
  show?: Show;
  revision?: number;
  playback?: PlaybackSnapshot;
  output?: OutputStatus | null;
  liveController?: string | null;
  livePublicationError?: string | null;
  triggerEnabled?: boolean;
  installed?: InstalledShow | null;
  liveGrid?: LiveGrid;
}

/** What the stage preview draws from a show: the rig and where it hangs. */
export type Rig = Pick<Show, 'fixtures' | 'profiles' | 'sanctuaryMap'>;

/** One stage preview sample: fixture id → the bytes of its addresses, strip id → its segments' colours. */
export interface PreviewSample {
  values: Record<string, number[]>;
  strips: Record<string, number[][]>;
}

// ---- The client state --------------------------------------------------------------------------

/** A cue as the scene draft holds it: every optional field present, and its hold. */
export interface DraftCue {
  fade: number;
  hold: number;
  values: Record<string, number[]>;
  channelTransitions: Record<string, Record<string, string>>;
  pixels: Record<string, PixelRange[]>;
  pixelEffects: PixelEffect[];
  released: string[];
}

/** The Program screen's working copy of one scene; the cue being edited sits on the draft itself. */
export interface SceneDraft extends DraftCue {
  id: string;
  /** the scene as last saved, or null for a scene not saved yet */
  savedScene: Scene | null;
  sceneId: string | null;
  name: string;
  color: string;
  /** "single", or the sequence's "loop" or "once" */
  mode: string;
  cues: DraftCue[];
  cueIndex: number;
  timeline: Timeline | undefined;
  selectedIds: string[];
  pixelSelection: string[];
  revision: number;
  dirty: boolean;
  editNumber: number;
  error: string | null;
  conflict: boolean;
  deletedElsewhere: boolean;
  /** the scene record a save is sending */
  sending: Scene | null;
  editGroup: string | null;
  lastEditAt: number;
  wheelMemory: { hue: number; saturation: number };
  showAdvancedChannels: boolean;
}

export interface ClientState {
  /** "lan" on the booth, "preview" on a static server */
  mode: string;
  user: User | null;
  connected: boolean;
  show: Show | null;
  revision: number;
  playback: PlaybackSnapshot | null;
  output: OutputStatus | null;
  triggerEnabled: boolean;
  liveGrid: LiveGrid;
  liveController: string | null;
  livePublicationError: string | null;
  installed: InstalledShow | null;
  publicationCheck: PublicationCheck | null;
  page: string;
  setting: string;
  universe: number | null;
  libraryTab: string;
  program: SceneDraft | null;
  recentColors: string[];
  // Settings: the replies of the booth, users, USB port and update routes as they came, each read
  // field by field by its tab; dropped with the user.
  booth: any;
  boothError: string | null;
  boothCatalog: { church: string | null; shows: any[] | null; error: string | null; loading: boolean } | null;
  users: any[] | null;
  userDirectory: any;
  operatorAccess: any;
  pendingUserSync: boolean;
  lanAddresses: string[] | null;
  usbPorts: any[] | null;
  usbPortError: string | null;
  usbScanning: boolean;
  boothUpdates: any;
  boothUpdateBusy: string | null;
  boothUpdateError: string | null;
  boothStopped: boolean;
  liveStageVisible: boolean;
  operatorMode: string;
  locked: boolean;
  canSignOut: boolean;
  /** the session the sign-in screen was drawn from */
  session: Session | null;
  /** a workspace sign-in that failed before the sign-in screen showed */
  signInProblem: string | null;
  /** what the page shows: "starting", "sign-in", "frame" or "unavailable" */
  screen: string;
  startupMessage: string | null;
}
