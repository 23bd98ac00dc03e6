// Module worker entry: answers each geometry request it is sent, one answer per message.
import { handleGeometryRequest } from './geometryDispatcher';
import './geometryOperations';
import type { GeometryRequest, GeometryResponse } from './geometryProtocol';

const scope = globalThis as unknown as {
  onmessage: ((event: MessageEvent<GeometryRequest>) => void) | null;
  postMessage(message: GeometryResponse): void;
};

scope.onmessage = (event) => handleGeometryRequest(event.data, (response) => scope.postMessage(response));
