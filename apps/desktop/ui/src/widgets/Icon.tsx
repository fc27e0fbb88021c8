import { iconPath, type IconName } from './iconPaths';

export const DEFAULT_ICON_SIZE = 18;

export interface IconProps {
  /** An icon of the table; any other name draws the info icon. */
  name: IconName | (string & {});
  /** Width and height in CSS pixels. */
  size?: number;
}

/** A named line icon in the current text colour, hidden from assistive technology. */
export function Icon({ name, size = DEFAULT_ICON_SIZE }: IconProps) {
  return (
    <svg
      className="icon"
      width={size}
      height={size}
      viewBox="0 0 20 20"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.5}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      <path d={iconPath(name)} />
    </svg>
  );
}
