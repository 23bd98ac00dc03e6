// The detached artwork of a script preview: the document copy with the
// script's stage changes of the current state applied, drawn at the last
// record of the retained trajectory by the script artwork page.
import type { Project } from '../document/records';
import { animatedButtonsFor, animatedTokens } from './animatedButtons';
import { compileScriptArtwork } from './scriptArtwork';
import { queryScriptArtworkTargets, renderScriptArtwork, verifyScriptReplayAssets } from './scriptArtworkRenderer';
import { applyScriptStage } from './scriptPlacements';
import { readArtworkTextValues, replayTargets, type PoseButtonState, type ScriptPose, type TextChange, type TextValues } from './scriptPoses';
import { stageRules } from './scriptRuntime';
import { encodeScriptReplayVideo } from './scriptReplayVideo';
import type { PresentationRecord } from './scriptSession';
import type { ScriptState } from './scriptStateKit';

/** What the preview image shows: the staged document, its poses and the text values of the last one. */
export interface PreviewScene {
  document: Project;
  poses: ScriptPose[];
  textValues: ReturnType<typeof readArtworkTextValues>;
}

/** The stage changes a state holds, as the symbol artwork provider takes them with a drawing. */
export interface StageInputs {
  hiddenPlacements: string[];
  placementTransforms: unknown[];
  spawnedGraphics: unknown[];
  textValues: TextValues | null;
}

export function stageInputs(artwork: Project, state: ScriptState): StageInputs {
  return {
    hiddenPlacements: stageRules.readHidden(state),
    placementTransforms: stageRules.readTransforms(state),
    spawnedGraphics: stageRules.readSpawned(state, replayTargets(artwork).spawnables),
    textValues: readArtworkTextValues(state.$tavrinText),
  };
}

/** The document with the state's stage changes applied at a pose, and the tokens of the direct buttons they hide. */
export function stagedDocument(artwork: Project, pose: { frame: number; tick: number }, state: ScriptState): { document: Project; hiddenButtons: string[] } {
  const hiddenButtons = new Set<string>();
  const layers = applyScriptStage(state, {
    animatedButtons: animatedButtonsFor(artwork, stageRules.readHidden(state)),
    timeline: artwork,
    symbols: artwork.symbols ?? [],
    assets: artwork.assets,
    frame: pose.frame,
    tick: pose.tick,
    directButtons: true,
    hiddenButtons,
    duration: artwork.duration,
    spawnables: replayTargets(artwork).spawnables,
  });
  return { document: { ...artwork, layers }, hiddenButtons: [...hiddenButtons].sort() };
}

/** The scene of the last record, over the preview's state at that record; `buttonState` is the pointer's visual of a direct button. */
export function previewScene(artwork: Project, trajectory: readonly PresentationRecord[], state: ScriptState, buttonState?: PoseButtonState | null): PreviewScene {
  const { document, hiddenButtons } = stagedDocument(artwork, trajectory[trajectory.length - 1], state);
  const poses: ScriptPose[] = trajectory.map((record) => ({ frame: record.frame, tick: record.tick }));
  if (hiddenButtons.length > 0) poses[poses.length - 1].hiddenButtons = hiddenButtons;
  if (buttonState) poses[poses.length - 1].buttonState = { ...buttonState };
  return { document, poses, textValues: readArtworkTextValues(state.$tavrinText) };
}

/** The still image of a preview scene, as a PNG. */
export const renderPreviewArtwork = (scene: PreviewScene, signal?: AbortSignal): Promise<Blob> => renderScriptArtwork(scene.document, scene.poses, signal, scene.textValues);

/** The buttons under points of a preview scene's image (document units). */
export const queryPreviewTargets = (scene: PreviewScene, points: { x: number; y: number }[], signal?: AbortSignal) =>
  queryScriptArtworkTargets(scene.document, scene.poses, points, { signal, textValues: scene.textValues });

/** The replay poses of a trajectory: hidden buttons and graphics split by kind, with the stage changes each record carries. */
export function replayPoses(artwork: Project, trajectory: readonly PresentationRecord[]): ScriptPose[] {
  const { visibility } = replayTargets(artwork);
  const keys = trajectory.flatMap((record) => record.hiddenPlacements ?? []);
  const spanTokens = animatedTokens(animatedButtonsFor(artwork, keys), keys);
  return trajectory.map((record) => {
    const pose: ScriptPose = { frame: record.frame, tick: record.tick };
    if (record.hiddenPlacements !== undefined) {
      pose.hiddenGraphics = record.hiddenPlacements.filter((key) => visibility.has(key));
      // Buttons of animated graphics are drawn by their spans' tokens.
      pose.hiddenButtons = [...new Set(record.hiddenPlacements.filter((key) => !visibility.has(key)).map((key) => spanTokens.get(key) ?? key))];
    }
    if (record.placementTransforms !== undefined) pose.placementTransforms = record.placementTransforms as ScriptPose['placementTransforms'];
    if (record.spawnedGraphics !== undefined) pose.spawnedGraphics = record.spawnedGraphics as ScriptPose['spawnedGraphics'];
    return pose;
  });
}

/** The text transcript of a replay: the retained text changes in tick order. */
export const replayTranscript = (changes: readonly { tick: number; textValues: Record<string, string> | null }[]): TextChange[] =>
  changes.map((change) => ({ tick: change.tick, values: change.textValues }));

export type ReplayKind = 'HTML' | 'WebM';

/** Builds the verified replay as a page that plays it, or as a video; `check` refuses when the preview changed. */
export async function buildScriptReplay(
  kind: ReplayKind,
  artwork: Project,
  trajectory: readonly PresentationRecord[],
  changes: Parameters<typeof replayTranscript>[0],
  wave: Uint8Array | undefined,
  signal: AbortSignal,
  check: () => void,
): Promise<Blob> {
  const poses = replayPoses(artwork, trajectory);
  const transcript = replayTranscript(changes);
  if (kind === 'WebM') return encodeScriptReplayVideo(artwork, poses, transcript, wave, signal, check);
  const playback = wave === undefined ? { replayText: transcript } : { replayText: transcript, replayWave: wave };
  const html = await compileScriptArtwork(artwork, poses, { signal, playback });
  await verifyScriptReplayAssets(html, signal);
  check();
  return new Blob([html], { type: 'text/html' });
}
