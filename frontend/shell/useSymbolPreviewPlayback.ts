// The symbol timeline preview's playback: a run over the chosen range on
// animation frames, sampled either from the motion clock or from remembered
// animation prepared ahead (cancellable while it prepares). Any change of the
// draft or of the opener's history owner stops a run; a remembered run that
// is stopped that way leaves the preview blank with a sentence.
import { useRef, useState } from 'preact/hooks';
import type { Asset, Shape, SymbolDefinition } from '../document/records';
import { libraryWithSymbol } from '../document/symbols';
import { createSymbolRangeMovieClock } from '../motion/movieClock';
import { createRememberedSymbolPlayback, type RememberedSymbolPlayback } from '../symbols/rememberedSymbolCapture';
import type { SymbolTimelineDraft, SymbolTimelineView } from '../symbols/symbolTimelineDraft';
import { PREVIEW_SOURCE_CHANGED, previewFrameAt, previewRange, previewStart } from '../symbols/symbolTimelinePreview';

interface Playback {
  run: number;
  range: [number, number];
  start: number;
  started: number;
  loop: boolean;
  clock?: ReturnType<typeof createSymbolRangeMovieClock>;
  remembered?: RememberedSymbolPlayback;
}

/** What a run plays: the opener's library and rate, and its history owner. */
export interface PreviewPlaybackSource {
  symbols: readonly SymbolDefinition[];
  assets: readonly Asset[];
  fps: number;
  hierarchyOwner: string;
}

/** The frame the preview last sampled, for the draft it sampled. */
export interface PreviewSample {
  frame: number;
  draft: SymbolDefinition;
  clocks?: Record<string, number>;
  shapes?: Shape[];
}

export interface SymbolPreviewPlayback {
  playing: boolean;
  preparing: boolean;
  previewFailed: boolean;
  remembered: boolean;
  selectedOnly: boolean;
  loop: boolean;
  sample: PreviewSample | null;
  /** Starts a run, or stops the running or preparing one. */
  toggle(): void;
  stop(): void;
  /** The draft or the source changed: stops a run; a remembered one leaves the preview failed with a sentence. */
  sourceChanged(): void;
  /** Whether a run plays or prepares. */
  active(): boolean;
  clearSample(): void;
  chooseRemembered(on: boolean): void;
  chooseSelectedOnly(on: boolean): void;
  chooseLoop(on: boolean): void;
  /** Stops a run and its pending animation frame. */
  dispose(): void;
}

export function useSymbolPreviewPlayback(input: {
  editor: SymbolTimelineDraft;
  draft: SymbolDefinition;
  view: SymbolTimelineView;
  duration: number;
  opener: PreviewPlaybackSource;
  latest: { readonly current: PreviewPlaybackSource };
  endGesture: () => void;
}): SymbolPreviewPlayback {
  const { editor, draft, view, duration, opener, latest, endGesture } = input;
  const playback = useRef<Playback | null>(null);
  const runs = useRef(0);
  const abort = useRef<AbortController | null>(null);
  const animation = useRef<number | null>(null);
  const [playing, setPlaying] = useState(false);
  const [preparing, setPreparing] = useState(false);
  const [previewFailed, setPreviewFailed] = useState(false);
  const [remembered, setRemembered] = useState(false);
  const [selectedOnly, setSelectedOnly] = useState(false);
  const [loop, setLoop] = useState(true);
  const [sample, setSample] = useState<PreviewSample | null>(null);
  const setStatus = (text: string) => (editor.status.value = text);

  const disposePreparation = () => {
    abort.current?.abort();
    abort.current = null;
    playback.current?.remembered?.dispose();
  };

  const stopPlayback = () => {
    runs.current += 1;
    disposePreparation();
    playback.current = null;
    setPlaying(false);
    setPreparing(false);
  };

  const frameLoop = (run: number) => {
    const state = playback.current;
    if (!state || state.run !== run) return;
    try {
      const elapsed = performance.now() - state.started;
      const { frame, seconds, ended } = previewFrameAt(state.range, state.start, elapsed, opener.fps, state.loop);
      const current = editor.draft.peek();
      if (state.remembered) {
        const shapes = state.remembered.sample(frame, seconds);
        setSample({ frame, draft: current, shapes });
      } else {
        const clocks = state.clock!.sample(frame, seconds);
        setSample({ frame, draft: current, clocks });
      }
      editor.setView({ frame });
      if (ended) {
        playback.current = null;
        setPlaying(false);
        return;
      }
      animation.current = requestAnimationFrame(() => frameLoop(run));
    } catch (error) {
      stopPlayback();
      setStatus(error instanceof Error ? error.message : String(error));
    }
  };

  const toggle = () => {
    if (preparing || playing) {
      stopPlayback();
      return;
    }
    let range: [number, number];
    try {
      range = previewRange(duration, view.from, view.through, selectedOnly);
    } catch (error) {
      setStatus((error as Error).message);
      return;
    }
    endGesture();
    const run = ++runs.current;
    const start = previewStart(range, view.frame, loop);
    const begin = (extra: Partial<Playback>) => {
      playback.current = { run, range, start, started: performance.now(), loop, ...extra };
      setPlaying(true);
      setPreviewFailed(false);
      animation.current = requestAnimationFrame(() => frameLoop(run));
    };
    if (!remembered) {
      try {
        begin({ clock: createSymbolRangeMovieClock(draft, libraryWithSymbol(opener.symbols, draft), opener.fps, range[0], range[1]) });
        setStatus('');
      } catch (error) {
        setStatus((error as Error).message);
      }
      return;
    }
    const controller = new AbortController();
    abort.current = controller;
    setPreparing(true);
    setStatus('Preparing remembered symbol playback.');
    const source = { draft, symbols: opener.symbols, assets: opener.assets, fps: opener.fps, owner: opener.hierarchyOwner, range: `${view.from}/${view.through}/${selectedOnly}/${loop}` };
    const check = () => {
      const now = latest.current;
      const v = editor.view.peek();
      if (
        editor.draft.peek() !== source.draft ||
        now.symbols !== source.symbols ||
        now.assets !== source.assets ||
        now.fps !== source.fps ||
        now.hierarchyOwner !== source.owner ||
        `${v.from}/${v.through}/${selectedOnly}/${loop}` !== source.range
      ) {
        throw new Error(PREVIEW_SOURCE_CHANGED);
      }
    };
    createRememberedSymbolPlayback(() => ({ definition: source.draft, symbols: source.symbols }), opener.fps, range[0], range[1], { signal: controller.signal, validate: check }).then(
      (prepared) => {
        if (runs.current !== run) {
          prepared.dispose();
          return;
        }
        abort.current = null;
        setPreparing(false);
        setStatus('');
        begin({ remembered: prepared });
      },
      (error: unknown) => {
        if (runs.current !== run) return;
        abort.current = null;
        setPreparing(false);
        setPreviewFailed(true);
        setStatus(error instanceof Error ? error.message : String(error));
      },
    );
  };

  return {
    playing,
    preparing,
    previewFailed,
    remembered,
    selectedOnly,
    loop,
    sample,
    toggle,
    stop: stopPlayback,
    sourceChanged() {
      const rememberedRun = playback.current?.remembered !== undefined || abort.current !== null;
      stopPlayback();
      if (rememberedRun) {
        setPreviewFailed(true);
        setStatus(PREVIEW_SOURCE_CHANGED);
      }
    },
    active: () => playback.current !== null || abort.current !== null,
    clearSample: () => setSample(null),
    chooseRemembered(on) {
      stopPlayback();
      setPreviewFailed(false);
      setSample(null);
      setRemembered(on);
    },
    chooseSelectedOnly: (on) => (stopPlayback(), setSelectedOnly(on)),
    chooseLoop: (on) => (stopPlayback(), setLoop(on)),
    dispose() {
      stopPlayback();
      if (animation.current !== null) cancelAnimationFrame(animation.current);
    },
  };
}
