import { useState, type ReactNode } from 'react';
import { Modal } from './Modal';
import { Tooltip } from './Tooltip';

export interface ClearAllButtonProps {
  title: string;
  tip: string;
  question: ReactNode;
  note: ReactNode;
  onClear: () => void;
}

export function ClearAllButton({ title, tip, question, note, onClear }: ClearAllButtonProps) {
  const [open, setOpen] = useState(false);
  const close = () => setOpen(false);
  return (
    <>
      <Tooltip text={tip}>
        <button type="button" className="btn btn-ghost" onClick={() => setOpen(true)}>
          전체 삭제
        </button>
      </Tooltip>
      {open && (
        <Modal
          title={title}
          onClose={close}
          footer={
            <>
              <button type="button" className="btn btn-ghost" onClick={close}>
                취소
              </button>
              <button
                type="button"
                className="btn btn-danger"
                onClick={() => {
                  onClear();
                  close();
                }}
              >
                전체 삭제
              </button>
            </>
          }
        >
          <p className="modal-question">{question}</p>
          <p className="dim">{note}</p>
        </Modal>
      )}
    </>
  );
}
