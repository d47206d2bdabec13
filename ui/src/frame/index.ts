export { ClearAllButton } from './ClearAllButton';
export { DragNumber } from './DragNumber';
export { EmptyDropPanel } from './EmptyDropPanel';
export { IconButton } from './IconButton';
export { AxisCentreIcon, FitIcon, PictureIcon } from './icons';
export { Modal } from './Modal';
export { OptionChips, type ChipOption } from './OptionChips';
export { ProgressBar } from './ProgressBar';
export { Tooltip } from './Tooltip';
export { watchFileDrops } from './watchFileDrops';

