// The sections of the script preview panel: preparing, the drawn image, the
// paused script, the run, input, debug, checkpoint and download controls and
// the position shown. Each draws from the panel's state and starts the
// panel's operations.
import type { HoverCheckpoint } from './buttonPointer';
import type { ProgramDiagnostic, ProgramSource } from './compileClient';
import {
  checkpointSentence,
  positionSentence,
  readBreakpointLine,
  readInputJson,
  readRunToFrame,
  readSeekFrame,
  readStateCondition,
  STATE_COMPARISONS,
  type PreviewTextField,
  type StateComparison,
} from './previewPanelRules';
import { cancelPress, pressSentence } from './previewPointers';
import { PreviewTextFieldArea } from './PreviewTextFieldArea';
import type { DebugFrame } from './runScriptFrame';
import type { PreviewPause } from './scriptPreview';
import {
  captureCheckpoint,
  clearQueue,
  currentTick,
  deliverQueued,
  deliverText,
  downloadInteractive,
  downloadReplay,
  message,
  pointerPlan,
  preparePreview,
  replayHistory,
  resetPreview,
  restoreCheckpoint,
  runTicks,
  type Position,
  type PreviewPanelContext,
} from './scriptPreviewOperations';

/** The panel's checkboxes. */
export interface PreviewChoices {
  runPlaced: boolean;
  enableSound: boolean;
  renderArtwork: boolean;
  capturePointers: boolean;
  includeTargets: boolean;
  captureHover: boolean;
  captureKeys: boolean;
}

export const NO_CHOICES: PreviewChoices = {
  runPlaced: false,
  enableSound: false,
  renderArtwork: false,
  capturePointers: false,
  includeTargets: false,
  captureHover: false,
  captureKeys: false,
};

/** The panel's text fields as typed, before they are read. */
export const initialFields = (sources: readonly ProgramSource[]) => ({
  stopFrame: '1',
  additionalStops: '',
  stopBudget: '100',
  statePath: '["score"]',
  comparison: 'equals' as StateComparison,
  stateValue: '1',
  stateBudget: '100',
  seekFrame: '1',
  inputJson: '{}',
  debugFrame: String(sources[0]?.frame ?? 0),
  breakpointLine: '1',
});

export type PreviewFields = ReturnType<typeof initialFields>;

export interface PreviewForm {
  fields: PreviewFields;
  /** The value and input handler of a text field. */
  field(name: keyof PreviewFields): { value: string; onInput: (event: Event) => void };
  set(name: keyof PreviewFields, value: string): void;
}

const checked = (event: Event) => (event.currentTarget as HTMLInputElement).checked;

export function PrepareSection({ panel, busy, choices, choose, diagnostics, edit }: {
  panel: PreviewPanelContext;
  busy: boolean;
  choices: PreviewChoices;
  choose: (name: keyof PreviewChoices, checked: boolean) => void;
  diagnostics: ProgramDiagnostic[];
  edit: (frame: number, location?: { line: number; column: number }) => void;
}) {
  const { artwork, symbol, loadScriptSound } = panel.props;
  const audioLinks = (artwork.libraryLinks ?? []).filter((link) => link.kind === 'audio');
  const scriptedSymbols = !symbol && (artwork.symbols ?? []).some((symbol) => (symbol.timeline?.frameScripts ?? []).length > 0);
  const chosenWavs = panel.memory.chosenWavs;
  return (
    <section aria-label="Prepare">
      {scriptedSymbols && (
        <label class="check">
          <input type="checkbox" checked={choices.runPlaced} disabled={busy} onChange={(event) => choose('runPlaced', checked(event))} />
          Run placed symbol frame scripts
        </label>
      )}
      {audioLinks.length > 0 && (
        <label class="check">
          <input type="checkbox" checked={choices.enableSound} disabled={busy} onChange={(event) => choose('enableSound', checked(event))} />
          Enable scripted sound
        </label>
      )}
      {choices.enableSound &&
        !loadScriptSound &&
        audioLinks.map((link) => (
          <label key={link.id} class="script-preview-wav">
            {`WAV for ${link.name}`}
            <input
              type="file"
              accept=".wav,audio/wav"
              disabled={busy}
              onChange={async (event) => {
                const file = (event.currentTarget as HTMLInputElement).files?.[0];
                if (file) chosenWavs.set(link.id, new Uint8Array(await file.arrayBuffer()));
                else chosenWavs.delete(link.id);
              }}
            />
          </label>
        ))}
      <label class="check">
        <input type="checkbox" checked={choices.renderArtwork} disabled={busy} onChange={(event) => choose('renderArtwork', checked(event))} />
        Render detached artwork
      </label>
      {(
        [
          ['Capture pointers on artwork', 'capturePointers'],
          ['Include button target for new pointers', 'includeTargets'],
          ['Capture hover movement for new pointers', 'captureHover'],
        ] as const
      ).map(([label, name]) => (
        <label key={label} class="check">
          <input type="checkbox" checked={choices[name]} disabled={busy} onChange={(event) => choose(name, checked(event))} />
          {label}
        </label>
      ))}
      <button type="button" class="script-preview-prepare" disabled={busy} onClick={() => void preparePreview(panel)}>
        Prepare script preview
      </button>
      {diagnostics.length > 0 && (
        <ul class="script-preview-diagnostics">
          {diagnostics.map((diagnostic, index) => (
            <li key={index}>
              <button type="button" onClick={() => edit(diagnostic.frame, { line: diagnostic.line, column: diagnostic.column })}>
                {`Frame ${diagnostic.frame + 1}, line ${diagnostic.line}, column ${diagnostic.column}: ${diagnostic.message}`}
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

/** The drawn preview image, capturing pointers when asked, with the text fields that sit over it. */
export function PreviewImage({ panel, image, capturing, capturePointer, overlaidFields, ready }: {
  panel: PreviewPanelContext;
  image: string;
  capturing: boolean;
  capturePointer: (event: PointerEvent) => void;
  overlaidFields: PreviewTextField[];
  ready: boolean;
}) {
  const { artwork } = panel.props;
  const pointer = (event: unknown) => capturePointer(event as PointerEvent);
  return (
    <div class="script-preview-stage" style={{ width: `min(100%, ${artwork.width + 2}px)` }}>
      <img
        class={capturing ? 'script-preview-artwork capturing' : 'script-preview-artwork'}
        src={image}
        alt="Script preview artwork"
        width={artwork.width}
        height={artwork.height}
        draggable={false}
        onPointerDown={pointer}
        onPointerUp={pointer}
        onPointerCancel={pointer}
        onPointerMove={pointer}
        onPointerLeave={pointer}
      />
      {overlaidFields.map((entry) => (
        <PreviewTextFieldArea
          key={`${panel.position?.tick}:${entry.binding}`}
          binding={entry.binding}
          value={entry.value}
          deliver={(area) => void deliverText(panel, entry.binding, area)}
          areas={panel.memory.fieldAreas}
          placed={{ overlay: entry.overlay!, width: artwork.width, height: artwork.height }}
          disabled={!ready}
        />
      ))}
    </div>
  );
}

export function PausedScriptSection({ pause, sources, symbolScope, act }: {
  pause: PreviewPause;
  sources: readonly ProgramSource[];
  symbolScope: boolean;
  act: (name: 'resume' | 'step' | 'into' | 'out') => () => void;
}) {
  return (
    <section class="script-preview-pause" aria-label="Paused script">
      <p>{`Paused before ${symbolScope ? 'local frame' : 'frame'} ${pause.frame + 1}, line ${pause.point.line}, column ${pause.point.column}.`}</p>
      <pre class="script-preview-pause-line">{(sources.find((entry) => entry.frame === pause.frame)?.source ?? '').split(/\r\n|[\r\n\u2028\u2029]/)[pause.point.line - 1] ?? ''}</pre>
      <h3>Call stack</h3>
      <ol class="script-preview-stack">
        {pause.stack.map((entry: DebugFrame, index) => (
          <li key={index}>{`${entry.name} · line ${entry.point.line}, column ${entry.point.column}`}</li>
        ))}
      </ol>
      <h3>Locals</h3>
      <ul class="script-preview-locals">
        {pause.locals.values.map((local) => (
          <li key={local.name}>{`${local.name}: ${local.value} (${local.type})`}</li>
        ))}
        {pause.locals.omitted > 0 && <li>{`${pause.locals.omitted} more not shown`}</li>}
      </ul>
      <div class="script-preview-row">
        <button type="button" onClick={act('step')}>Step Over</button>
        {pause.actions.into && <button type="button" onClick={act('into')}>Step Into</button>}
        {pause.actions.out && <button type="button" onClick={act('out')}>Step Out</button>}
        <button type="button" onClick={act('resume')}>Continue script</button>
      </div>
    </section>
  );
}

export function RunFieldset({ panel, ready, form }: { panel: PreviewPanelContext; ready: boolean; form: PreviewForm }) {
  const { fields, field } = form;
  const duration = panel.props.config.duration;
  return (
    <fieldset class="script-preview-run" disabled={!ready}>
      <legend>Run</legend>
      <div class="script-preview-row">
        <button type="button" onClick={() => void runTicks(panel, () => ({ ticks: 1 }))}>Step script tick</button>
        <button type="button" onClick={() => void runTicks(panel, () => ({ ticks: 10 }))}>Run 10 script ticks</button>
      </div>
      <div class="script-preview-row">
        <label>
          Stop frame <input class="script-preview-stop-frame" inputMode="numeric" {...field('stopFrame')} />
        </label>
        <label>
          Additional stop frames <input class="script-preview-more-stops" {...field('additionalStops')} />
        </label>
        <label>
          Tick budget <input class="script-preview-stop-budget" inputMode="numeric" {...field('stopBudget')} />
        </label>
        <button
          type="button"
          onClick={() =>
            void runTicks(panel, () => {
              const { stopAtFrames, ticks } = readRunToFrame(fields.stopFrame, fields.additionalStops, fields.stopBudget, duration);
              return { ticks, options: { stopAtFrames }, targeted: true };
            })
          }
        >
          Run to frame
        </button>
      </div>
      <div class="script-preview-row">
        <label>
          State path <input class="script-preview-state-path" {...field('statePath')} />
        </label>
        <label>
          Comparison
          <select class="script-preview-comparison" value={fields.comparison} onChange={(event) => form.set('comparison', (event.currentTarget as HTMLSelectElement).value)}>
            {STATE_COMPARISONS.map(([value, label]) => (
              <option key={value} value={value}>{label}</option>
            ))}
          </select>
        </label>
        <label>
          State value <input class="script-preview-state-value" {...field('stateValue')} />
        </label>
        <label>
          State tick budget <input class="script-preview-state-budget" inputMode="numeric" {...field('stateBudget')} />
        </label>
        <button
          type="button"
          onClick={() =>
            void runTicks(panel, () => {
              const { stop, ticks } = readStateCondition(fields.statePath, fields.comparison, fields.stateValue, fields.stateBudget);
              return { ticks, options: { stopWhenState: [stop] }, targeted: true };
            })
          }
        >
          Run to state value
        </button>
      </div>
    </fieldset>
  );
}

export function InputFieldset({ panel, ready, form, captureKeys, choose, captureKey, queued, captureNote, textFields, overlaidFields }: {
  panel: PreviewPanelContext;
  ready: boolean;
  form: PreviewForm;
  captureKeys: boolean;
  choose: (name: 'captureKeys', checked: boolean) => void;
  captureKey: (event: KeyboardEvent) => void;
  queued: number;
  captureNote: string;
  textFields: PreviewTextField[];
  overlaidFields: PreviewTextField[];
}) {
  const { fields, field } = form;
  const duration = panel.props.config.duration;
  const at = () => currentTick(panel);
  const areas = panel.memory.fieldAreas;
  const key = (event: unknown) => captureKey(event as KeyboardEvent);
  return (
    <fieldset class="script-preview-inputs" disabled={!ready}>
      <legend>Timeline and input</legend>
      <div class="script-preview-row">
        <label>
          Seek frame <input class="script-preview-seek-frame" inputMode="numeric" {...field('seekFrame')} />
        </label>
        {[false, true].map((playing) => (
          <button
            key={String(playing)}
            type="button"
            onClick={() => void runTicks(panel, () => ({ ticks: 1, options: { seeks: [{ tick: at(), frame: readSeekFrame(fields.seekFrame, duration), playing }] } }))}
          >
            {playing ? 'Seek playing and step' : 'Seek stopped and step'}
          </button>
        ))}
        <button type="button" onClick={() => void runTicks(panel, () => ({ ticks: 1, options: { playback: [{ tick: at(), playing: true }] } }))}>Play and step</button>
        <button type="button" onClick={() => void runTicks(panel, () => ({ ticks: 1, options: { playback: [{ tick: at(), playing: false }] } }))}>Stop and step</button>
      </div>
      <div class="script-preview-row">
        <label class="script-preview-json">
          Input JSON <textarea class="script-preview-input-json" rows={2} spellcheck={false} {...field('inputJson')} />
        </label>
        <button type="button" onClick={() => void runTicks(panel, () => ({ ticks: 1, options: { events: [{ tick: at(), data: readInputJson(fields.inputJson) }] } }))}>
          Send input and step
        </button>
      </div>
      <div class="script-preview-row">
        <label class="check">
          <input type="checkbox" checked={captureKeys} onChange={(event) => choose('captureKeys', checked(event))} />
          Capture keys in target
        </label>
        {captureKeys && (
          <div class="script-preview-key-target" tabIndex={0} role="textbox" aria-label="Key capture target" onKeyDown={key} onKeyUp={key}>
            Click here and type to queue keys
          </div>
        )}
        <span class="script-preview-queue">{`Queued input: ${queued}`}</span>
        <button type="button" disabled={queued === 0} onClick={() => void deliverQueued(panel, 'key')}>Deliver next key and step</button>
        <button type="button" disabled={queued === 0} onClick={() => void deliverQueued(panel, 'pointer')}>Deliver next pointer and step</button>
        <button type="button" disabled={queued === 0} onClick={() => void deliverQueued(panel)}>Deliver oldest captured input and step</button>
        <button type="button" disabled={queued === 0} onClick={() => clearQueue(panel)}>Clear queued input</button>
      </div>
      <div class="script-preview-row">
        <button type="button" onClick={() => void runTicks(panel, () => pointerPlan(panel, cancelPress(panel.memory.prepared!.press)))}>Cancel button press and step</button>
      </div>
      {captureNote && <p class="script-preview-capture-note" role="alert">{captureNote}</p>}
      {textFields.map((entry) => {
        // A field over the image keeps only its button here.
        const listed = !overlaidFields.includes(entry);
        return (
          <div key={listed ? `${panel.position?.tick}:${entry.binding}` : entry.binding} class={listed ? 'script-preview-row script-preview-text-field' : 'script-preview-row'}>
            {listed && (
              <label>
                {`Text field ${entry.binding}`}
                <PreviewTextFieldArea binding={entry.binding} value={entry.value} deliver={(area) => void deliverText(panel, entry.binding, area)} areas={areas} />
              </label>
            )}
            <button type="button" onClick={() => void deliverText(panel, entry.binding, areas.get(entry.binding) ?? null)}>{`Deliver ${entry.binding} and step`}</button>
          </div>
        );
      })}
    </fieldset>
  );
}

export function DebugFieldset({ panel, ready, form }: { panel: PreviewPanelContext; ready: boolean; form: PreviewForm }) {
  const { fields, field } = form;
  const { sources } = panel.props;
  return (
    <fieldset class="script-preview-debug" disabled={!ready || sources.length === 0}>
      <legend>Debug</legend>
      <div class="script-preview-row">
        <label>
          Debug frame
          <select class="script-preview-debug-frame" value={fields.debugFrame} onChange={(event) => form.set('debugFrame', (event.currentTarget as HTMLSelectElement).value)}>
            {sources.map((entry) => (
              <option key={entry.frame} value={String(entry.frame)}>{`Frame ${entry.frame + 1}`}</option>
            ))}
          </select>
        </label>
        <label>
          Breakpoint line <input class="script-preview-breakpoint-line" inputMode="numeric" {...field('breakpointLine')} />
        </label>
        <button
          type="button"
          onClick={() => {
            let line: number;
            try {
              line = readBreakpointLine(fields.breakpointLine);
            } catch (error) {
              panel.show(message(error), true);
              return;
            }
            void runTicks(panel, () => ({ ticks: 1 }), { frame: Number(fields.debugFrame), line });
          }}
        >
          Debug script tick
        </button>
      </div>
    </fieldset>
  );
}

export function CheckpointFieldset({ panel, ready, slotAt }: { panel: PreviewPanelContext; ready: boolean; slotAt: { frame: number; tick: number } | null }) {
  return (
    <fieldset class="script-preview-checkpoints" disabled={!ready}>
      <legend>Checkpoints and replay</legend>
      <div class="script-preview-row">
        <button type="button" onClick={() => resetPreview(panel)}>
          Reset script preview
        </button>
        <button type="button" onClick={() => captureCheckpoint(panel)}>Capture script checkpoint</button>
        <button type="button" disabled={!slotAt} onClick={() => restoreCheckpoint(panel)}>
          Restore script checkpoint
        </button>
        <button type="button" onClick={() => void replayHistory(panel)}>Replay retained script history</button>
      </div>
      {slotAt && <p class="script-preview-checkpoint">{checkpointSentence(slotAt.frame, slotAt.tick)}</p>}
    </fieldset>
  );
}

export function DownloadsFieldset({ panel, busy, ready }: { panel: PreviewPanelContext; busy: boolean; ready: boolean }) {
  return (
    <fieldset class="script-preview-downloads" disabled={busy}>
      <legend>Downloads</legend>
      <div class="script-preview-row">
        <button
          type="button"
          disabled={busy || panel.props.sources.length === 0}
          title="Download interactive HTML for saved scripts using timeline, runtime, state and JSON input"
          onClick={() => void downloadInteractive(panel)}
        >
          Download interactive script HTML
        </button>
        {(['HTML', 'WebM'] as const).map((kind) => (
          <button key={kind} type="button" disabled={!ready} onClick={() => void downloadReplay(panel, kind)}>
            {`Download script replay ${kind}`}
          </button>
        ))}
      </div>
    </fieldset>
  );
}

export function PositionSection({ position, press, sources }: { position: Position; press: HoverCheckpoint; sources: readonly ProgramSource[] }) {
  const savedSource = sources.find((entry) => entry.frame === position.frame)?.source;
  return (
    <section class="script-preview-position" aria-label="Preview state">
      <p class="script-preview-where">{positionSentence(position.frame, position.tick, position.playing, position.entryPending)}</p>
      <p class="script-preview-press">{pressSentence(press)}</p>
      <h3>Current frame source</h3>
      <pre class="script-preview-source">{savedSource ?? 'No saved source on this frame.'}</pre>
      <h3>State</h3>
      <pre class="script-preview-state">{JSON.stringify(position.state, null, 2)}</pre>
      {position.placed.length > 0 && (
        <>
          <h3>Placed symbols</h3>
          <pre class="script-preview-placed">{JSON.stringify(position.placed, null, 2)}</pre>
        </>
      )}
    </section>
  );
}
