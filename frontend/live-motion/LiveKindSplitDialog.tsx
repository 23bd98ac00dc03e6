// The group and symbol live split dialogs: the split dialog with the
// remembered-children box, for groups the distance timing boxes, and a
// preview of the new key rendered from the candidate before anything
// changes. Every change aborts a running preview and revokes its image.
import { useEffect, useRef, useState } from 'preact/hooks';
import { contentStamp } from '../base/plainData';
import type { Project } from '../document/records';
import { errorText } from '../document/editPipeline';
import { KIND_COMMANDS, type GroupClockFlags, type KindSplitRecord, type LiveSplitKind } from './liveKindSplit';
import { renderLivePose } from './livePreview';
import { LiveSplitDialog, type SplitDialogKind, type SplitDialogState } from './LiveSplitDialog';

const INTRO = 'Insert an editable key and preserve the animation on both sides. Other keys and tween settings stay unchanged.';
const CLOCKS = 'Playback clocks and existing keys stay unchanged.';

const others: Record<LiveSplitKind, string> = {
  group: 'other groups and loose shapes',
  graphic: 'other graphics and plain shapes',
  movie: 'other movies and plain shapes',
  'movie-tree': 'other movies and plain shapes',
};

/** The title of a kind's dialog. */
export function kindSplitTitle(kind: LiveSplitKind): string {
  return `Insert live ${KIND_COMMANDS[kind].word} tween key`;
}

function dialogKind(kind: LiveSplitKind): SplitDialogKind {
  const { word, spanTest } = KIND_COMMANDS[kind];
  const tracks = `Each selected ${word} track inserts its complete recipe artwork, including ${others[kind]}.`;
  return {
    word,
    frameLabel: `Live ${word} split frame`,
    trackLabel: `Split live ${word} track `,
    intro: kind === 'group' ? `${INTRO} ${tracks}` : `${INTRO} ${tracks} ${CLOCKS}`,
    insertLabel: `Insert preserved live ${word} key`,
    choicesChanged: `Live ${word} split choices changed. Try again.`,
    spanTest,
  };
}

export interface KindSplitDialogProps {
  snapshot: Project;
  at: number;
  track: string;
  apply: KindSplitRecord['apply'];
  prepare: KindSplitRecord['prepare'];
  /** The command's own check (its record's `validate`). */
  validate(): void;
}

/** The dialog of one kind; `LiveGroupSplitDialog` and the others fix the kind. */
export function LiveKindSplitDialog({ kind, snapshot, at, track, apply, prepare, validate }: KindSplitDialogProps & { kind: LiveSplitKind }) {
  const record = { apply, prepare, validate };
  const { word, Word } = KIND_COMMANDS[kind];
  const [remembered, setRemembered] = useState(false);
  const [clock, setClock] = useState<GroupClockFlags>({ originalClock: false, recursiveClock: false });
  const [image, setImage] = useState<string | null>(null);
  const [previewing, setPreviewing] = useState(false);
  const running = useRef<AbortController | null>(null);
  const shown = useRef<string | null>(null);
  const open = useRef(true);
  const rememberedNow = useRef(remembered);
  rememberedNow.current = remembered;
  const clockNow = useRef(clock);
  clockNow.current = clock;

  /** Aborts a running preview and revokes the shown image. */
  const clearPreview = () => {
    running.current?.abort(new Error(`${Word} split preview changed.`));
    running.current = null;
    if (shown.current) URL.revokeObjectURL(shown.current);
    shown.current = null;
    setImage(null);
    setPreviewing(false);
  };
  useEffect(
    () => () => {
      open.current = false;
      running.current?.abort(new Error(`${Word} split preview changed.`));
      if (shown.current) URL.revokeObjectURL(shown.current);
    },
    [],
  );

  const clockFlags = () => (kind === 'group' ? { ...clockNow.current } : undefined);

  const preview = async (state: SplitDialogState) => {
    clearPreview();
    const controller = new AbortController();
    running.current = controller;
    setPreviewing(true);
    const choices = state.choices();
    const children = rememberedNow.current;
    const check = () => {
      if (controller.signal.aborted || running.current !== controller || !open.current || rememberedNow.current !== children) {
        throw new Error(`${Word} split preview changed.`);
      }
      choices.recheck();
      record.validate();
    };
    try {
      const candidate = record.prepare(choices.at, choices.ids, check, clockFlags());
      const stamp = contentStamp(candidate);
      const candidateCheck = () => {
        check();
        if (contentStamp(candidate) !== stamp) throw new Error(`${Word} split preview candidate changed.`);
      };
      const png = await renderLivePose({ snapshot: candidate, frame: choices.at, rememberedChildren: children, signal: controller.signal, check: candidateCheck });
      candidateCheck();
      const url = URL.createObjectURL(png);
      shown.current = url;
      setImage(url);
      state.setStatus(`Preserved ${word} split preview. Artwork and history are unchanged.`);
    } catch (error) {
      if (open.current && running.current === controller) state.setStatus(errorText(error));
    } finally {
      if (open.current && running.current === controller) {
        running.current = null;
        setPreviewing(false);
      }
    }
  };

  const clockBox = (state: SplitDialogState, key: keyof GroupClockFlags, aria: string, text: string) => (
    <label class="check">
      <input
        type="checkbox"
        aria-label={aria}
        checked={clock[key]}
        onChange={(event) => {
          const on = event.currentTarget.checked;
          clockNow.current = { ...clockNow.current, [key]: on };
          setClock(clockNow.current);
          state.change();
        }}
      />
      {text}
    </label>
  );

  const blocked = () => (kind === 'group' && clockNow.current.originalClock && clockNow.current.recursiveClock ? 'Choose one distance timing option.' : null);

  return (
    <LiveSplitDialog
      kind={dialogKind(kind)}
      snapshot={snapshot}
      at={at}
      track={track}
      held={previewing}
      blocked={blocked}
      onChange={clearPreview}
      insert={(choices) => {
        clearPreview();
        record.apply(
          choices.at,
          choices.ids,
          () => {
            choices.recheck();
            record.validate();
          },
          clockFlags(),
        );
      }}
      extra={(state) => (
        <>
          {kind === 'group' && (
            <>
              {clockBox(state, 'originalClock', 'Keep original group distance timing', 'Keep original distance timing')}
              <p class="hint">
                Keep the original distance timing as artwork moves and fades along independent curves. Unsupported or numerically uncertain splits are rejected; tween options stay
                unchanged.
              </p>
              {clockBox(state, 'recursiveClock', 'Continue saved group distance timing', 'Continue saved distance timing')}
              <p class="hint">Use this option when adding another key to a curve already split with original distance timing. Choose only one timing option.</p>
            </>
          )}
          <label class="check">
            <input
              type="checkbox"
              aria-label={`${Word} split remembered children`}
              checked={remembered}
              onChange={(event) => {
                rememberedNow.current = event.currentTarget.checked;
                setRemembered(event.currentTarget.checked);
                state.change();
              }}
            />
            Evaluate remembered child timelines in preview
          </label>
          <button type="button" class="live-split-preview" disabled={!state.enabled} onClick={() => void preview(state)}>
            {`Preview preserved live ${word} key`}
          </button>
          {image && <img class="live-split-image" src={image} alt={`Preserved live ${word} split preview`} width={420} />}
        </>
      )}
    />
  );
}

export const LiveGroupSplitDialog = (props: KindSplitDialogProps) => <LiveKindSplitDialog kind="group" {...props} />;
export const LiveGraphicSplitDialog = (props: KindSplitDialogProps) => <LiveKindSplitDialog kind="graphic" {...props} />;
export const LiveMovieSplitDialog = (props: KindSplitDialogProps) => <LiveKindSplitDialog kind="movie" {...props} />;
export const LiveNestedMovieSplitDialog = (props: KindSplitDialogProps) => <LiveKindSplitDialog kind="movie-tree" {...props} />;
