// Geometry requests answered in this process, as a worker answers them, for the tests of the operations.
import { handleGeometryRequest } from './geometryDispatcher';
import './geometryOperations';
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
