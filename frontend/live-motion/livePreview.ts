// The live previews: "Preview live timeline", a read-only command on a snapshot
// of the document that renders one sampled frame as an image with the render
// steps its dialog runs, and "Test live movie". Neither changes the document.
import { validateProject } from '../document/validateProject';
import type { Project } from '../document/records';
import { hasLiveMotionSpans } from '../motion/liveFrameCapture';
import { prepareLivePresentation } from '../presentation/livePresentation';
import { yieldToEventLoop } from '../motion/rememberedCapture';
import { renderLivePngFrame } from '../stage/livePngFrame';
import { openLiveCommand, type LiveCommandHost, type LiveCommandRecord } from './liveCommand';


/** Opens "Preview live timeline"; refused while another command runs, the editor is held, or no layer has a live span. */
export function previewLiveTimeline(host: LiveCommandHost): LiveCommandRecord | null {
  return openLiveCommand(host, {
    mode: 'livePreview',
    available: hasLiveMotionSpans,
    check: (project) => void validateProject(project),
    contextMessage: 'Live preview source or editor context changed. Reopen the preview.',
    snapshotMessage: 'Live preview snapshot changed.',
    closedMessage: 'Live preview closed.',
    compareSnapshot: false,
    watchView: true,
  });
}

export interface LivePoseRequest {
  snapshot: Project;
  /** 0-based frame. */
  frame: number;
  rememberedChildren: boolean;
  signal: AbortSignal;
  /** Throws when the render may no longer show its result; called before and after every step. */
  check(): void;
}

/** The snapshot's live spans sampled at the frame and drawn as a PNG image. */
export async function renderLivePose(request: LivePoseRequest): Promise<Blob> {
  const { snapshot, frame, signal, check } = request;
  check();
  const presented = await prepareLivePresentation(() => ({ project: snapshot, revision: 0 }), frame, {
    signal,
    validate: check,
    rememberedChildren: request.rememberedChildren,
  });
  // Drawing starts on a fresh task, so the page's thread is never held for both steps at once.
  await yieldToEventLoop();
  check();
  const image = await renderLivePngFrame(presented, frame, signal);
  check();
  return image;
}

/**
 * Opens "Test live movie" (Test Movie hands documents with live motion to it);
 * refused while another command runs or the editor is held.
 */
export function testLiveMovie(host: LiveCommandHost): LiveCommandRecord | null {
  return openLiveCommand(host, {
    mode: 'liveMovie',
    available: () => true,
    check: (project) => void validateProject(project),
    contextMessage: 'Live Test Movie source or editor context changed. Reopen the preview.',
    snapshotMessage: 'Live Test Movie snapshot changed.',
    closedMessage: 'Live Test Movie closed.',
    compareSnapshot: false,
    watchView: true,
  });
}
