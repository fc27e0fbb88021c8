import type { ReactNode } from 'react';
import { Icon, type IconProps } from './Icon';

export interface IconButtonProps {
  icon: IconProps['name'];
  label: string;
  title: string;
  disabled?: boolean;
  /** A toggle: shown pressed while true. */
  pressed?: boolean;
  toggle?: boolean;
  onClick: (button: HTMLElement) => void;
  children?: ReactNode;
}

/** A toolbar button that shows an icon, named for assistive technology by its label. */
export function IconButton({ icon, label, title, disabled, pressed, toggle, onClick, children }: IconButtonProps) {
  const classes = ['tb', toggle && 'toggle', pressed && 'on'].filter(Boolean).join(' ');
  return (
    <button
      type="button"
      className={classes}
      aria-label={label}
      title={title}
      aria-pressed={pressed}
      disabled={disabled}
      onClick={(event) => onClick(event.currentTarget)}
    >
      <Icon name={icon} />
      {children}
    </button>
  );
}
