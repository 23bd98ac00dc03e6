// Geometry requests answered in this process, as a worker answers them, for the tests of the operations.
import { handleGeometryRequest } from './geometryDispatcher';
import './geometryOperations';
import type { Shape } from '../document/records';
import type { GeometryRequest, GeometryResponse } from './geometryProtocol';

/** The dispatcher's answer to the request, sent as request 1. */
export function ask(request: Partial<GeometryRequest>): GeometryResponse {
  let response: GeometryResponse | undefined;
  handleGeometryRequest({ id: 1, ...request } as GeometryRequest, (answer) => (response = answer));
  return response!;
}

/** The answer's result; an error answer throws its message. */
export function resultOf(response: GeometryResponse): unknown {
  if ('error' in response) throw new Error(response.error);
  return response.result;
}

/** The answer's JSON with fresh ids numbered in order of appearance (they are random), to compare two answers. */
export function answerText(answer: unknown, key: readonly Shape[]): string {
  const known = new Set(key.map((shape) => shape.id));
  const fresh = new Map<string, string>();
  return JSON.stringify(answer, (name, value) => {
    if (name !== 'id' || typeof value !== 'string' || known.has(value)) return value;
    if (!fresh.has(value)) fresh.set(value, `fresh${fresh.size}`);
    return fresh.get(value);
  });
}
