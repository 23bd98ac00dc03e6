// The desktop pen hook. Some desktop web views hand a graphics tablet to the
// page as a plain mouse: no pressure, pointer type "mouse". Such a host reads
// the tablet itself and pushes each pen sample to `window.__tavrinLinuxPen`;
// the editor matches every trusted mouse event with a pushed sample at the
// same place (within 1 CSS pixel, received in the last 100 ms) and treats the
// event as a pen event with the sample's pressure. With nothing pushed every
// event is used unchanged.

export type PenPhase = 'down' | 'move' | 'up';

/** One pushed sample as the queue keeps it. */
export interface PenSample {
  phase: PenPhase;
  /** Client coordinates in CSS pixels, as a pointer event's clientX/clientY. */
  x: number;
  y: number;
  /** In [0, 1], or null when the device reported none. */
  pressure: number | null;
  eraser: boolean;
  /** The page's monotonic clock (milliseconds) when the sample arrived. */
  received: number;
}

/** What a matched mouse event stands for: a pen event with the sample's pressure. */
export interface PenReading {
  type: string;
  pointerType: 'pen';
  pressure: number;
  tiltX: 0;
  tiltY: 0;
  twist: 0;
  sample: PenSample;
  missingPressure: boolean;
  eraser: boolean;
}

/** The parts of a pointer event the hook reads. */
export interface PenHookEvent {
  readonly type: string;
  readonly isTrusted: boolean;
  readonly pointerType: string;
  readonly button: number;
  readonly buttons: number;
  readonly clientX: number;
  readonly clientY: number;
  getCoalescedEvents?(): PenHookEvent[];
}

export const PEN_QUEUE_LIMIT = 64;
/** Samples older than this (milliseconds) no longer match. */
export const PEN_SAMPLE_WINDOW = 100;
/** How far (CSS pixels, on each axis) a sample may lie from the event it matches. */
export const PEN_MATCH_DISTANCE = 1;

const phases: readonly string[] = ['down', 'move', 'up'];

/** The pushed value as a sample, or null when the hook ignores it. */
export function parsePenSample(value: unknown, received: number): PenSample | null {
  if (!Array.isArray(value)) return null;
  if (value.length !== 4 && !(value.length === 5 && value[4] === 'eraser')) return null;
  const [phase, x, y, pressure] = value as unknown[];
  const eraser = value.length === 5;
  if (typeof phase !== 'string' || !phases.includes(phase)) return null;
  if (typeof x !== 'number' || typeof y !== 'number' || !Number.isFinite(x) || !Number.isFinite(y)) return null;
  if (pressure === null) {
    if (phase !== 'move' && !eraser) return null;
  } else if (typeof pressure !== 'number' || !(pressure >= 0 && pressure <= 1)) {
    return null;
  }
  return { phase: phase as PenPhase, x, y, pressure, eraser, received };
}

function wantedPhase(event: PenHookEvent): PenPhase | undefined {
  if (event.type === 'pointermove') return (event.buttons & 1) !== 0 ? 'move' : undefined;
  if (event.button !== 0) return undefined;
  if (event.type === 'pointerdown') return 'down';
  if (event.type === 'pointerup') return 'up';
  return undefined;
}

function readingFor(type: string, sample: PenSample): PenReading {
  return {
    type,
    pointerType: 'pen',
    pressure: sample.pressure ?? 1,
    tiltX: 0,
    tiltY: 0,
    twist: 0,
    sample,
    missingPressure: sample.pressure === null,
    eraser: sample.eraser,
  };
}

const near = (a: number, b: number) => Math.abs(a - b) <= PEN_MATCH_DISTANCE;

export class DesktopPenHook {
  private queue: PenSample[] = [];
  private readonly readings = new WeakMap<object, PenReading>();

  /** `clock` is the page's monotonic clock in milliseconds. */
  constructor(private readonly clock: () => number = () => performance.now()) {}

  /** The page function: a sample to queue, or null to empty the queue. Bad values are ignored. */
  push(value: unknown): void {
    if (value === null) {
      this.queue = [];
      return;
    }
    const sample = parsePenSample(value, this.clock());
    if (!sample) return;
    if (sample.phase === 'down') this.queue = [];
    if (this.queue.length >= PEN_QUEUE_LIMIT) this.queue.shift();
    this.queue.push(sample);
  }

  /** The samples waiting to be matched, oldest first. */
  pending(): readonly PenSample[] {
    return this.queue;
  }

  /** The event's pen reading when a pushed sample matches it; otherwise the event itself. */
  penReadingOf<E extends PenHookEvent>(event: E): E | PenReading {
    const known = this.readings.get(event);
    if (known) return known;
    if (!event.isTrusted || event.pointerType !== 'mouse' || this.queue.length === 0) return event;
    const phase = wantedPhase(event);
    if (!phase) return event;
    const sample = this.take(phase, event.clientX, event.clientY, 'last');
    if (!sample) return event;
    const reading = readingFor(event.type, sample);
    this.readings.set(event, reading);
    return reading;
  }

  /** A pen eraser end: a real pen's button 5 (buttons bit 32), or a reading pushed as "eraser". */
  isPenEraser(event: PenHookEvent): boolean {
    if (event.pointerType === 'pen') return event.button === 5 || (event.buttons & 32) !== 0;
    const reading = this.penReadingOf(event);
    return reading !== event && (reading as PenReading).eraser;
  }

  /**
   * The event's coalesced events (the event alone when it has none); when the
   * event matched a sample, every mouse sub-event gets a reading too.
   */
  coalescedPenEvents<E extends PenHookEvent>(event: E): E[] {
    const listed = (event.getCoalescedEvents?.() ?? []) as E[];
    const events = listed.length > 0 ? listed : [event];
    const main = this.penReadingOf(event);
    if (main === event || event.type !== 'pointermove') return events;
    const reading = main as PenReading;
    events.forEach((sub, index) => {
      if (sub === event || sub.pointerType !== 'mouse' || this.readings.has(sub)) return;
      const last = index === events.length - 1;
      const atEvent = sub.clientX === event.clientX && sub.clientY === event.clientY;
      const atSample = near(sub.clientX, reading.sample.x) && near(sub.clientY, reading.sample.y);
      if (last && (atEvent || atSample)) {
        this.readings.set(sub, reading);
        return;
      }
      const sample = this.take('move', sub.clientX, sub.clientY, 'first');
      this.readings.set(sub, sample ? readingFor(sub.type, sample) : { ...reading, type: sub.type, missingPressure: true });
    });
    return events;
  }

  /** Ages the queue, then removes and returns the first or last sample of the phase near (x, y). */
  private take(phase: PenPhase, x: number, y: number, which: 'first' | 'last'): PenSample | undefined {
    const now = this.clock();
    let fresh = 0;
    while (fresh < this.queue.length && now - this.queue[fresh].received > PEN_SAMPLE_WINDOW) fresh += 1;
    if (fresh > 0) this.queue.splice(0, fresh);
    const fits = (sample: PenSample) => sample.phase === phase && near(sample.x, x) && near(sample.y, y);
    let index = -1;
    if (which === 'first') index = this.queue.findIndex(fits);
    else for (let k = this.queue.length - 1; k >= 0 && index < 0; k -= 1) if (fits(this.queue[k])) index = k;
    if (index < 0) return undefined;
    return this.queue.splice(index, 1)[0];
  }
}

/** The page's one hook; the pointer input of the stage asks it about every event. */
export const desktopPenHook = new DesktopPenHook();

export const penReadingOf = <E extends PenHookEvent>(event: E): E | PenReading => desktopPenHook.penReadingOf(event);
export const isPenEraser = (event: PenHookEvent): boolean => desktopPenHook.isPenEraser(event);
export const coalescedPenEvents = <E extends PenHookEvent>(event: E): E[] => desktopPenHook.coalescedPenEvents(event);

/** True when `value` is a reading the hook made rather than an event. */
export function isPenReading(value: unknown): value is PenReading {
  return typeof value === 'object' && value !== null && 'sample' in value && 'missingPressure' in value;
}

/** Puts the page function `__tavrinLinuxPen` on the window; the editor does so inside the desktop host. */
export function installDesktopPenHook(target: object, hook: DesktopPenHook = desktopPenHook): void {
  Object.defineProperty(target, '__tavrinLinuxPen', {
    value: (sample: unknown): void => hook.push(sample),
    configurable: true,
    writable: false,
    enumerable: false,
  });
}
