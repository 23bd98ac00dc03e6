// The detached artwork of a script preview: the document copy with the
// script's stage changes of the current state applied, drawn at the last
// record of the retained trajectory by the script artwork page.
import type { Project } from '../document/records';
import { renderScriptArtwork } from './scriptArtworkRenderer';
import { applyScriptStage } from './scriptPlacements';
import { readArtworkTextValues, replayTargets, type ScriptPose } from './scriptPoses';
import type { PresentationRecord } from './scriptSession';
import type { ScriptState } from './scriptStateKit';

/** The still image of the last record, as a PNG; the state is the preview's at that record. */
export async function renderPreviewArtwork(artwork: Project, trajectory: readonly PresentationRecord[], state: ScriptState, signal?: AbortSignal): Promise<Blob> {
  const last = trajectory[trajectory.length - 1];
  const hiddenButtons = new Set<string>();
  const layers = applyScriptStage(state, {
    timeline: artwork,
    symbols: artwork.symbols ?? [],
    assets: artwork.assets,
    frame: last.frame,
    tick: last.tick,
    directButtons: true,
    hiddenButtons,
    duration: artwork.duration,
    spawnables: replayTargets(artwork).spawnables,
  });
  const poses: ScriptPose[] = trajectory.map((record) => ({ frame: record.frame, tick: record.tick }));
  if (hiddenButtons.size > 0) poses[poses.length - 1].hiddenButtons = [...hiddenButtons].sort();
  return renderScriptArtwork({ ...artwork, layers }, poses, signal, readArtworkTextValues(state.$tavrinText));
}
