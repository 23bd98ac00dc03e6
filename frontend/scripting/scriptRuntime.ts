// The page's instances of the script rules: the very functions whose source
// text the frame driver carries into the bounded engine.
import { scriptStageKit } from './scriptStageKit';
import { scriptStateKit } from './scriptStateKit';
import { scriptTimelineKit, type TimelineConfig, type TimelineHost } from './scriptTimelineKit';
import { validateFrameLabels } from '../document/timelineRecords';

export const stateRules = scriptStateKit();
export const stageRules = scriptStageKit(stateRules);
const timelineRules = scriptTimelineKit();

export const { cloneState, createText, validBinding, validInstanceName, readTextValues, readTextInput, applyTextInput } = stateRules;
export const { readScriptStage, createPlacementLookup, admitStageChanges, soundPositionAt } = stageRules;

/** A timeline host; its frame labels are checked by the timeline map's own rules first. */
export function createTimeline(config: TimelineConfig): TimelineHost {
  if (typeof config === 'object' && config !== null && Number.isSafeInteger(config.duration)) validateFrameLabels(config.frameLabels, config.duration);
  return timelineRules.createTimeline(config);
}
