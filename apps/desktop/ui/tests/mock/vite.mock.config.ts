/**
 * The interface in a browser against the mock back end, for working on it without building or
 * relinking the program: `npm run mock`, then http://localhost:1420/tests/mock/dev.html. Vite
 * reloads the page on every change; the page pictures are the mock's canned ones.
 */
import { mergeConfig, type Plugin } from 'vite';
import base from '../../vite.config';
import { pagePictureSvg, PICTURE_ROUTE } from './pictures';

function mockPictures(): Plugin {
  return {
    name: 'velkora-mock-pictures',
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const picture = PICTURE_ROUTE.exec(new URL(request.url ?? '/', 'http://localhost').pathname);
        if (!picture) return next();
        response.writeHead(200, { 'Content-Type': 'image/svg+xml', 'Cache-Control': 'no-store' });
        response.end(pagePictureSvg(Number(picture[2]), Number(picture[3])));
      });
    },
  };
}

export default mergeConfig(base, { plugins: [mockPictures()] });
