// The artwork compiler's work, as its worker runs it: one request in, the
// page's HTML or one error sentence out. The request is checked in full here
// (the pose list against the document) before the page is built.
import { isPlainRecord } from '../base/plainData';
import type { Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { buildScriptArtworkPage } from './scriptArtworkHtml';
import { readArtworkTextValues, readReplayTranscript, readReplayWave, readScriptPoses, type ArtworkMode } from './scriptPoses';

/** What the page sends the worker. */
export interface ArtworkRequest {
  project: Project;
  poses: unknown;
  textValues?: unknown;
  playback?: true;
  replayCapture?: true;
  replayText?: unknown;
  replayWave?: Uint8Array;
}

export type ArtworkAnswer = { ok: true; html: string } | { ok: false; error: string };

export const ERROR_LIMIT = 2_000;

/** The mode a request asks for: still, replay HTML or replay capture. */
export function requestMode(request: { playback?: unknown; replayCapture?: unknown }): ArtworkMode {
  if (request.playback === true && request.replayCapture === undefined) return 'playback';
  if (request.replayCapture === true && request.playback === undefined) return 'capture';
  if (request.playback === undefined && request.replayCapture === undefined) return 'still';
  throw new Error('Invalid artwork compiler mode.');
}

/** Builds the page for a request; throws the sentence of the first refusal. */
export function compileArtworkRequest(request: unknown): string {
  if (!isPlainRecord(request) || !isPlainRecord(request.project)) throw new Error('Invalid artwork compiler request.');
  const mode = requestMode(request);
  const project = validateProject(request.project as unknown as Project);
  const poses = readScriptPoses(request.poses, project, mode);
  const lastTick = poses[poses.length - 1].tick;
  if (mode === 'still') return buildScriptArtworkPage({ project, mode, poses, textValues: readArtworkTextValues(request.textValues) });
  const transcript = readReplayTranscript(request.replayText, lastTick);
  const wave = mode === 'playback' && request.replayWave !== undefined ? readReplayWave(request.replayWave, project.fps, lastTick) : undefined;
  return buildScriptArtworkPage({ project, mode, poses, transcript, wave });
}

/** The worker's answer to one request. */
export function answerArtworkRequest(request: unknown): ArtworkAnswer {
  try {
    return { ok: true, html: compileArtworkRequest(request) };
  } catch (error) {
    const text = error instanceof Error ? error.message : String(error);
    return { ok: false, error: (text || 'Script artwork compilation failed.').slice(0, ERROR_LIMIT) };
  }
}
