// The body of the live split dialogs: the split frame, the live tracks to
// split, and the button that hands the choices to the command. The group and
// symbol kinds add a preview of the new key and, for groups, the distance
// timing boxes.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Project } from '../document/records';
import { errorText } from '../document/editPipeline';
import { initialSplitTracks, splitTrackEligible } from './liveRootSplit';

/** The texts and span test of one split kind's dialog. */
export interface SplitDialogKind {
  /** "graphic", "movie"…; empty for the root kind. */
  word: string;
  frameLabel: string;
  trackLabel: string;
  intro: string;
  insertLabel: string;
  choicesChanged: string;
  spanTest(span: LiveMotionSpan): boolean;
}

export const ROOT_SPLIT_DIALOG: SplitDialogKind = {
  word: '',
  frameLabel: 'Live split frame',
  trackLabel: 'Split live track ',
  intro: 'Insert an editable key and preserve the animation on both sides. Other keys and tween settings stay unchanged.',
  insertLabel: 'Insert preserved live key',
  choicesChanged: 'Live split choices changed. Try again.',
  spanTest: () => true,
};

/** The choices a press hands over, with the check that they still hold. */
export interface SplitChoices {
  at: number;
  ids: string[];
  recheck: () => void;
}

export interface LiveSplitDialogProps {
  kind: SplitDialogKind;
  snapshot: Project;
  at: number;
  track: string;
  /** Publishes the split of the chosen tracks at the 0-based frame. */
  insert(choices: SplitChoices): void;
  /** Extra controls (the preview) shown between the note and the insert button; they get the current choices. */
  extra?: (state: SplitDialogState) => ComponentChildren;
  /** More reasons to keep the buttons disabled, with a status to show (the group timing boxes). */
  blocked?: () => string | null;
  /** Called on every change of a choice (clears a preview). */
  onChange?: () => void;
  /** While true (a preview renders) the buttons stay disabled. */
  held?: boolean;
}

export interface SplitDialogState {
  enabled: boolean;
  choices(): SplitChoices;
  setStatus(text: string): void;
  closed(): boolean;
  counter(): number;
  change(): void;
}

export function LiveSplitDialog({ kind, snapshot, at, track, insert, extra, blocked, onChange, held = false }: LiveSplitDialogProps) {
  const duration = snapshot.duration;
  const listed = snapshot.layers.filter((layer) => (layer.liveMotionSpans?.length ?? 0) > 0);
  const [frame, setFrame] = useState<number>(at + 1);
  const [chosen, setChosen] = useState<string[]>(() =>
    initialSplitTracks(snapshot, track, (layer) => layer.visible && !layer.locked && (layer.liveMotionSpans ?? []).some(kind.spanTest)),
  );
  const [status, setStatus] = useState('Choose an interior frame and the live tracks to split.');
  const [busy, setBusy] = useState(false);
  const counter = useRef(0);
  const closed = useRef(false);
  const now = useRef({ frame, chosen });
  now.current = { frame, chosen };
  useEffect(
    () => () => {
      closed.current = true;
      counter.current += 1;
    },
    [],
  );

  const eligible = (layerId: string, at1 = frame) => {
    const layer = snapshot.layers.find((entry) => entry.id === layerId);
    return layer !== undefined && splitTrackEligible(layer, at1, kind.spanTest);
  };
  const usable = (state = now.current) =>
    Number.isSafeInteger(state.frame) &&
    state.frame >= 1 &&
    state.frame <= duration &&
    state.chosen.length > 0 &&
    new Set(state.chosen).size === state.chosen.length &&
    state.chosen.every((id) => eligible(id, state.frame));
  const block = blocked?.() ?? null;
  const enabled = usable() && block === null && !busy && !held;

  const change = () => {
    counter.current += 1;
    onChange?.();
    setStatus('Ready to insert a preserved key.');
  };

  const choices = (): SplitChoices => {
    const count = counter.current;
    const pressed = now.current.frame;
    const list = JSON.stringify(now.current.chosen);
    const recheck = () => {
      const state = now.current;
      if (
        closed.current ||
        counter.current !== count ||
        state.frame !== pressed ||
        JSON.stringify(state.chosen) !== list ||
        (kind.word !== '' && (!usable(state) || (blocked?.() ?? null) !== null))
      ) {
        throw new Error(kind.choicesChanged);
      }
    };
    return { at: pressed - 1, ids: [...now.current.chosen], recheck };
  };

  const press = () => {
    if (busy) return;
    const current = choices();
    setBusy(true);
    try {
      current.recheck();
      insert(current);
    } catch (error) {
      if (!closed.current) setStatus(errorText(error));
    } finally {
      if (!closed.current) setBusy(false);
    }
  };

  const shownStatus = block ?? status;
  return (
    <div class="live-command live-split">
      <p>{kind.intro}</p>
      <label class="field">
        <span>Split frame</span>
        <input
          type="number"
          class="live-split-frame"
          aria-label={kind.frameLabel}
          min={1}
          max={duration}
          step={1}
          value={frame}
          onInput={(event) => {
            setFrame(event.currentTarget.value === '' ? Number.NaN : Number(event.currentTarget.value));
            change();
          }}
        />
      </label>
      <fieldset class="live-rows">
        <legend>Live tracks</legend>
        {listed.map((layer) => {
          const isChosen = chosen.includes(layer.id);
          return (
            <label class="check" key={layer.id}>
              <input
                type="checkbox"
                class="live-split-track"
                aria-label={`${kind.trackLabel}${layer.name}`}
                checked={isChosen}
                disabled={!isChosen && !eligible(layer.id)}
                onChange={(event) => {
                  const on = event.currentTarget.checked;
                  setChosen((list) => (on ? [...list.filter((id) => id !== layer.id), layer.id] : list.filter((id) => id !== layer.id)));
                  change();
                }}
              />
              {layer.name}
            </label>
          );
        })}
      </fieldset>
      <p class="hint">Each side needs at least three frames. Splits that cannot preserve the original poses are rejected.</p>
      {extra?.({
        enabled,
        choices,
        setStatus: (text) => {
          if (!closed.current) setStatus(text);
        },
        closed: () => closed.current,
        counter: () => counter.current,
        change,
      })}
      <button type="button" class="live-split-apply" disabled={!enabled} onClick={press}>
        {kind.insertLabel}
      </button>
      <p class="live-status" role="status">
        {shownStatus}
      </p>
    </div>
  );
}
