import { describe, expect, it } from 'vitest';
import type { Project } from '../document/records';
import type { LiveHandleContext } from './liveHandleTypes';
import { controllerInputs, type PanelInputsSource } from './handlePanelInputs';
import type { HandleCouplingForm } from './handlePanelTypes';

const context: LiveHandleContext = { readSource: () => ({ project: {} as Project, revision: 0, frame: 0 }), validate: () => undefined };
const pick = Object.freeze({ layerId: 'layer', spanId: 'span' });

function source(coupling: 'independent' | 'aligned', chosen: object | null = pick): PanelInputsSource {
  return {
    context,
    pick: chosen,
    target: { x: 3, y: 4 },
    revision: 7,
    couplingRevision: 2,
    counters: { drag: 11, authoring: 12, alignedDrag: 13, alignedAuthoring: 14 },
    state: { drag: true, authoring: true, alignedDrag: false, alignedAuthoring: true, coupling, draft: null },
  };
}

const form = (separateAlignedDrag: boolean): HandleCouplingForm => ({ unknown: '', unsupported: '', changed: '', separateAlignedDrag, alwaysRedrawStart: false });
const shared = { context, pick, target: { x: 3, y: 4 }, revision: 7, preview: null };
const independentDrag = { enabled: true, policy: 11, authoring: true, authoringPolicy: 12 };
const alignedFields = { coupling: 'aligned', couplingRevision: 2, alignedAuthoring: true, alignedAuthoringPolicy: 14 };

describe('the inputs a handle panel hands its pointer controller', () => {
  it.each([
    ['curve controls: the drag and release opt-ins only', undefined, 'aligned', { ...shared, ...independentDrag }],
    ['waypoint handles with one drag opt-in: every field', form(false), 'aligned', { ...shared, ...independentDrag, ...alignedFields }],
    ['separate aligned drag under independent coupling: no coupling fields', form(true), 'independent', { ...shared, ...independentDrag }],
    ['separate aligned drag under aligned coupling: its own drag opt-in and no independent release', form(true), 'aligned', { ...shared, enabled: false, policy: 13, ...alignedFields }],
  ] as const)('%s', (_name, couplingForm, coupling, expected) => {
    expect(controllerInputs(source(coupling), ['authoring', 'authoringPolicy'], couplingForm)).toEqual(expected);
  });

  it('names the release opt-in with the family keys', () => {
    const inputs = controllerInputs(source('independent'), ['independentAuthoring', 'independentAuthoringPolicy'], undefined);
    expect(inputs).toMatchObject({ independentAuthoring: true, independentAuthoringPolicy: 12 });
    expect(inputs).not.toHaveProperty('authoring');
  });

  it('without a chosen handle the drag is off and the pick is an empty record', () => {
    const inputs = controllerInputs(source('independent', null), ['authoring', 'authoringPolicy'], undefined);
    expect(inputs).toMatchObject({ pick: {}, enabled: false });
  });
});
