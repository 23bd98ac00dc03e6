// The timeline a frame body drives and its reproducible random numbers, as
// one self-contained function (see scriptStateKit.ts for why): its source
// text runs inside the bounded engine, and the page runs the same function to
// restore and check what the engine answers.

export interface TimelineLabel {
  frame: number;
  name: string;
}

export interface TimelineConfig {
  duration: number;
  fps: number;
  seed: number;
  frameLabels?: readonly TimelineLabel[];
}

export interface TimelineCheckpoint {
  version: 1;
  duration: number;
  fps: number;
  seed: number;
  frame: number;
  playing: boolean;
  tick: number;
  randomState: number;
  frameLabels?: TimelineLabel[];
}

export interface TimelineHost {
  /** The body's `timeline`: its members are those of the script API's declaration text. */
  readonly api: { readonly currentFrame: number; readonly totalFrames: number; readonly fps: number; readonly playing: boolean } & Record<'play' | 'stop', () => void> & Record<'gotoAndPlay' | 'gotoAndStop', (frame: number | string) => void>;
  readonly runtime: { random(): number };
  readonly sought: boolean;
  advance(holdFrame: boolean): void;
  checkpoint(): TimelineCheckpoint;
  restore(checkpoint: unknown): void;
}

export function scriptTimelineKit(): { createTimeline(config: TimelineConfig): TimelineHost } {
  const imul = Math.imul;
  const { freeze, create, getPrototypeOf, keys: objectKeys } = Object;
  const isSafeInteger = Number.isSafeInteger;
  const isArray = Array.isArray;
  const UINT32 = 4_294_967_295;
  const fail = (message: string): never => {
    throw new Error(message);
  };
  const plain = (value: unknown): value is Record<string, unknown> =>
    typeof value === 'object' && value !== null && !isArray(value) && (getPrototypeOf(value) === Object.prototype || getPrototypeOf(value) === null);
  const uint32 = (value: unknown): value is number => isSafeInteger(value) && (value as number) >= 0 && (value as number) <= UINT32;

  /** Frame labels of a timeline: increasing frames inside it, unique names of 1 to 80 characters. */
  function labelsFit(labels: unknown, duration: number): boolean {
    if (labels === undefined) return true;
    if (!isArray(labels) || labels.length > duration) return false;
    let previous = -1;
    for (let index = 0; index < labels.length; index++) {
      const label = labels[index] as { frame?: unknown; name?: unknown };
      if (!plain(label) || !isSafeInteger(label.frame) || (label.frame as number) <= previous || (label.frame as number) >= duration) return false;
      if (typeof label.name !== 'string' || label.name.length < 1 || label.name.length > 80) return false;
      for (let other = 0; other < index; other++) if ((labels[other] as TimelineLabel).name === label.name) return false;
      previous = label.frame as number;
    }
    return true;
  }

  function createTimeline(config: TimelineConfig): TimelineHost {
    if (
      !plain(config) ||
      !isSafeInteger(config.duration) ||
      config.duration < 1 ||
      typeof config.fps !== 'number' ||
      !(config.fps > 0) ||
      config.fps === Infinity ||
      !uint32(config.seed) ||
      !labelsFit(config.frameLabels, config.duration)
    )
      fail('Invalid script timeline configuration.');
    const { duration, fps, seed } = config;
    const labels: TimelineLabel[] | undefined = config.frameLabels?.length ? config.frameLabels.map(({ frame, name }) => ({ frame, name })) : undefined;
    let frame = 0;
    let playing = true;
    let tick = 0;
    let randomState = seed;
    let sought = false;

    const target = (value: unknown): number => {
      if (typeof value === 'string') {
        const found = labels?.find((label) => label.name === value);
        if (!found) fail('Unknown script frame label.');
        return found!.frame;
      }
      if (!isSafeInteger(value) || (value as number) < 0 || (value as number) >= duration) fail('Script frame must be an integer within the timeline.');
      return value as number;
    };
    const seek = (value: unknown, play: boolean): void => {
      frame = target(value);
      playing = play;
      sought = true;
    };

    const api = freeze({
      get currentFrame() {
        return frame;
      },
      get totalFrames() {
        return duration;
      },
      get fps() {
        return fps;
      },
      get playing() {
        return playing;
      },
      play(): void {
        playing = true;
      },
      stop(): void {
        playing = false;
      },
      gotoAndPlay(value: number | string): void {
        seek(value, true);
      },
      gotoAndStop(value: number | string): void {
        seek(value, false);
      },
    });

    const randomPrototype = freeze(
      create(null, {
        random: {
          value: function random(): number {
            randomState = (randomState + 0x6d2b79f5) >>> 0;
            let t = randomState;
            t = imul(t ^ (t >>> 15), t | 1);
            t ^= t + imul(t ^ (t >>> 7), t | 61);
            return ((t ^ (t >>> 14)) >>> 0) / 4_294_967_296;
          },
        },
      }),
    );
    const runtime = freeze(create(randomPrototype)) as { random(): number };

    const sameLabels = (other: unknown): boolean => {
      if (labels === undefined) return other === undefined;
      if (!isArray(other) || other.length !== labels.length) return false;
      return labels.every((label, index) => plain(other[index]) && other[index].frame === label.frame && other[index].name === label.name);
    };

    return {
      api,
      runtime,
      get sought() {
        return sought;
      },
      advance(holdFrame: boolean): void {
        if (tick >= Number.MAX_SAFE_INTEGER) fail('Script tick exceeds numeric limits.');
        tick += 1;
        if (playing && !holdFrame) frame = frame + 1 >= duration ? 0 : frame + 1;
      },
      checkpoint(): TimelineCheckpoint {
        const checkpoint: TimelineCheckpoint = { version: 1, duration, fps, seed, frame, playing, tick, randomState };
        if (labels) checkpoint.frameLabels = labels.map((label) => ({ frame: label.frame, name: label.name }));
        return checkpoint;
      },
      restore(checkpoint: unknown): void {
        if (!plain(checkpoint)) fail('Invalid script timeline checkpoint.');
        const record = checkpoint as Record<string, unknown>;
        const allowed = ['version', 'duration', 'fps', 'seed', 'frame', 'playing', 'tick', 'randomState', 'frameLabels'];
        if (
          record.version !== 1 ||
          record.duration !== duration ||
          record.fps !== fps ||
          record.seed !== seed ||
          !sameLabels(record.frameLabels) ||
          !isSafeInteger(record.frame) ||
          (record.frame as number) < 0 ||
          (record.frame as number) >= duration ||
          typeof record.playing !== 'boolean' ||
          !isSafeInteger(record.tick) ||
          (record.tick as number) < 0 ||
          !uint32(record.randomState) ||
          objectKeys(record).some((key) => !allowed.includes(key))
        )
          fail('Invalid or incompatible script timeline checkpoint.');
        frame = record.frame as number;
        playing = record.playing as boolean;
        tick = record.tick as number;
        randomState = record.randomState as number;
        sought = false;
      },
    };
  }

  return { createTimeline };
}
