// What a live handle panel uses of the page: animation frames for its frame
// tasks, and the live presentation of a draft's frame with remembered child
// timelines evaluated for "Evaluate remembered child timelines".
import { prepareLivePresentation } from '../presentation/livePresentation';
import type { LiveCurvePanelDependencies } from './liveCurvePanelModel';

export const PAGE_PANEL_DEPENDENCIES: LiveCurvePanelDependencies = {
  requestFrame: (callback) => requestAnimationFrame(() => callback()),
  cancelFrame: (handle) => cancelAnimationFrame(handle),
  present: (project, at, signal, check) => prepareLivePresentation(() => ({ project, revision: 0 }), at, { signal, validate: check, rememberedChildren: true }),
};
