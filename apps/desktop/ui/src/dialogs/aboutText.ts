/** The texts of the About panel that depend on the build facts. */
import type { BuildInfo } from '../commands';
import { PLATFORM_SITE, PRODUCT_SITE, SUPPORT_SITE } from '../base/sites';

function systemName(os: string): string {
  if (os === 'macos') return 'macOS';
  if (os === 'windows') return 'Windows';
  return 'Linux';
}

/**
 * "Версия {version} (сборка {commit}, {built}). {system}, {arch}": the build part only with a
 * commit, its date only when known; version and platform stay empty until the facts arrive.
 */
export function versionLine(build: BuildInfo | null): string {
  if (!build) return 'Версия . ';
  const date = build.built ? `, ${build.built}` : '';
  const commit = build.commit ? ` (сборка ${build.commit}${date})` : '';
  return `Версия ${build.version}${commit}. ${systemName(build.os)}, ${build.arch}`;
}

export const ABOUT_LINKS: ReadonlyArray<{ text: string; url: string }> = [
  { text: 'Политика обработки персональных данных', url: `${PRODUCT_SITE}legal/privacy/` },
  { text: 'Данные и ИИ-ассистент', url: `${PRODUCT_SITE}legal/ai-data/` },
  { text: 'Поддержка', url: SUPPORT_SITE },
  { text: 'Личный кабинет', url: PLATFORM_SITE },
];

/**
 * The components and their licences, as the notices and the package's copyright file state them:
 * ONNX Runtime with what its library carries inside, the npm package's text detector, and the
 * recogniser and the layout model, which are the maker's own.
 */
export const COMPONENTS_TEXT =
  [
    'собственный движок PDF Велкоры — чтение, правка, шифрование и запись PDF',
    'PDFium (BSD-3-Clause, Apache-2.0) — отрисовка',
    'ONNX Runtime (MIT) с собранными в него Abseil, Mbed TLS, FlatBuffers (Apache-2.0), ONNX, GSL, ' +
      'nlohmann/json (MIT), Protocol Buffers, RE2, Dawn и Tint (BSD-3-Clause), cpuinfo (BSD-2-Clause), ' +
      'libcurl (лицензия curl), Eigen (MPL-2.0), Boost.Mp11 (BSL-1.0) и модель поиска строк PP-OCR ' +
      '(Apache-2.0) — распознавание',
    'собственные модели Велкоры — распознавание кириллицы и разметка страницы',
    'русские шаблоны переносов ruhyphal (LPPL-1.2+) — сравнение',
    'шрифты PT Astra, Liberation, Carlito, DejaVu — под их свободными лицензиями',
  ].join('; ') + '.';
